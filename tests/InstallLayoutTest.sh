#!/usr/bin/env bash
# Installs a build twice into a scratch folder and checks that everything lands where
# hosts, shells and desktops look for it:
#   staged system install  DESTDIR=stage, prefix /usr: all below stage/usr, nothing in $HOME
#   user install           prefix $HOME/.local/: the plug-ins in ~/.vst3 and ~/.lv2
# usage: InstallLayoutTest.sh CMAKE BUILD_DIR ARCH WITH_PNG(ON|OFF) [DESKTOP_FILE_VALIDATE]
set -euo pipefail

cmake=$1 build=$2 arch=$3 with_png=$4 validate=${5:-}
scratch=$(mktemp -d)
# An install rewrites the build's install_manifest.txt, which lists what a real install put where.
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then cp -p "$manifest" "$scratch/manifest.saved"; fi
restore() {
    if [ -f "$scratch/manifest.saved" ]; then cp -p "$scratch/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$scratch"
}
trap restore EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
need_file()       { [ -s "$1" ] || fail "missing: $1"; }
need_executable() { if [ ! -f "$1" ] || [ ! -x "$1" ]; then fail "missing or not executable: $1"; fi; }

if [ -z "$validate" ]; then
    if [ -n "${CI:-}" ]; then
        fail "desktop-file-validate not found (package desktop-file-utils; CI is set)"
    else
        echo "desktop-file-validate not found (package desktop-file-utils): the desktop entry's syntax is not checked"
    fi
fi

# check_layout PREFIX VST3_DIR LV2_DIR: the installed files under a prefix and the bundles' folders.
check_layout() {
    local prefix=$1 vst3=$2 lv2=$3
    for program in Tessaron tessaron-render tessaron-tuning; do
        need_executable "$prefix/bin/$program"
    done
    # The tools run from where they were installed, apart from the build.
    local version
    version=$("$prefix/bin/tessaron-render" --version 2>&1) || true
    [[ $version == "tessaron-render "* ]] || fail "$prefix/bin/tessaron-render --version: $version"

    need_file "$vst3/Tessaron.vst3/Contents/$arch-linux/Tessaron.so"
    local bundle=$lv2/Tessaron.lv2
    need_file "$bundle/manifest.ttl"
    local binaries
    binaries=$(sed -n 's/.*lv2:binary <\([^>]*\)>.*/\1/p' "$bundle/manifest.ttl" 2>/dev/null | sort -u) || true
    [ -n "$binaries" ] || fail "$bundle/manifest.ttl names no binary"
    for binary in $binaries; do
        need_file "$bundle/$binary"
    done

    local entry=$prefix/share/applications/de.orvane.tessaron.desktop
    need_file "$entry"
    [ -f "$entry" ] || return 0
    if [ -n "$validate" ]; then
        "$validate" "$entry" || fail "desktop-file-validate: $entry"
    fi
    local exec icon
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon=$(sed -n 's/^Icon=//p' "$entry")
    if [ -z "$exec" ]; then fail "$entry has no Exec"; else need_executable "$prefix/bin/$exec"; fi
    if [ -z "$icon" ]; then fail "$entry has no Icon"; return 0; fi
    need_file "$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
    if [ "$with_png" = ON ]; then
        local png=$prefix/share/icons/hicolor/256x256/apps/$icon.png
        need_file "$png"
        # The PNG signature, then the header's width and height (256 x 256, big-endian).
        local head
        head=$(od -An -tx1 -N24 "$png" 2>/dev/null | tr -d ' \n') || true
        [ "$head" = 89504e470d0a1a0a0000000d494844520000010000000100 ] || fail "$png is not a 256x256 PNG"
    fi
}

install_into() {
    local log=$scratch/install.log
    if ! "$@" >"$log" 2>&1; then
        cat "$log"
        fail "install: $*"
    fi
}

# A staged system install, as a package build does it.
mkdir -p "$scratch/home"
install_into env HOME="$scratch/home" DESTDIR="$scratch/stage" "$cmake" --install "$build" --prefix /usr
check_layout "$scratch/stage/usr" "$scratch/stage/usr/lib/vst3" "$scratch/stage/usr/lib/lv2"
for entry in "$scratch"/stage/* "$scratch"/stage/.[!.]*; do
    if [ -e "$entry" ] && [ "$entry" != "$scratch/stage/usr" ]; then
        fail "the staged install wrote beside usr/: $entry"
    fi
done
[ -z "$(ls -A "$scratch/home")" ] || fail "the system install wrote into HOME: $(ls -A "$scratch/home")"

# The user install, with the prefix as a shell's completion leaves it (trailing slash).
home=$scratch/user
mkdir -p "$home"
install_into env HOME="$home" "$cmake" --install "$build" --prefix "$home/.local/"
check_layout "$home/.local" "$home/.vst3" "$home/.lv2"
[ ! -e "$home/.local/lib" ] || fail "the user install wrote into ~/.local/lib, where hosts do not look"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed layouts as expected"
