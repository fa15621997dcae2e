#!/usr/bin/env bash
# PackageTest.sh BUILD_DIR: builds the Debian package from a build folder with CPack into
# a scratch folder, has lintian check it, and checks what it holds and that its programs
# run from the unpacked tree.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for tool in cpack dpkg-deb dpkg-shlibdeps lintian man; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh --package)"; exit 1; }
done

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
package=$(ls "$scratch"/tessaron_*.deb)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! report=$(lintian --fail-on error --tag-display-limit 0 "$package" 2>&1); then
    fail "lintian reports errors"
fi
grep -v 'root privileges' <<<"$report" || true

contents=$(dpkg-deb -c "$package" | awk '{ print $6 }')
for path in usr/bin/Tessaron usr/bin/tessaron-render usr/bin/tessaron-tuning \
            usr/lib/vst3/Tessaron.vst3/Contents/x86_64-linux/Tessaron.so usr/lib/lv2/Tessaron.lv2/libTessaron.so \
            usr/lib/lv2/Tessaron.lv2/manifest.ttl usr/share/applications/de.orvane.tessaron.desktop \
            usr/share/icons/hicolor/scalable/apps/de.orvane.tessaron.svg \
            usr/share/man/man1/Tessaron.1.gz usr/share/man/man1/tessaron-render.1.gz usr/share/man/man1/tessaron-tuning.1.gz \
            usr/share/doc/tessaron/copyright usr/share/doc/tessaron/changelog.gz; do
    grep -qx "./$path" <<<"$contents" || fail "the package lacks /$path"
done
grep -v '^\./usr/' <<<"$contents" | grep -q . && fail "files outside /usr: $(grep -v '^\./usr/' <<<"$contents" | tr '\n' ' ')"

depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libstdc++6 libasound2 libx11-6; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

dpkg-deb -x "$package" "$scratch/root"
for tool in tessaron-render tessaron-tuning; do
    version=$("$scratch/root/usr/bin/$tool" --version) || fail "$tool --version"
    [[ "$version" == "$tool "* ]] || fail "$tool --version printed: $version"
    page=$(MANWIDTH=80 man -l "$scratch/root/usr/share/man/man1/$tool.1.gz" 2>/dev/null | col -b)
    grep -q -- "--preset" <<<"$page" || fail "the manual page of $tool lacks its options"
done

[ "$failures" -eq 0 ] && echo "the package holds what it should"
