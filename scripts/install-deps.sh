#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages Tessaron needs, but only those that are
# missing. Uses sudo when not run as root.
#
#   scripts/install-deps.sh          what building and running the application needs
#   scripts/install-deps.sh --dev    that and the developer tools: tests, benchmarks,
#                                    sanitizers, fuzzing, debugging, a German locale,
#                                    and what packaging needs
#   scripts/install-deps.sh --package  what building needs and what packaging needs
set -euo pipefail

dev=false
package=false
case "${1:-}" in
    "") ;;
    --dev) dev=true; package=true ;;
    --package) package=true ;;
    *) echo "usage: $0 [--dev|--package]" >&2; exit 2 ;;
esac

run_packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git
    # JUCE 7 with its VST3 and LV2 SDKs, and what its Linux back ends link against
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl-dev
    # the editor's typeface, embedded at build time
    fonts-lato
    # the application icon's bitmap, rendered from its SVG at build time
    librsvg2-bin
)

dev_packages=(
    # tests and benchmarks
    googletest libgtest-dev libbenchmark-dev
    # windows without a display, window inspection, plug-in host checks
    xvfb xauth x11-utils xdotool lilv-utils
    # the LV2 bundle test reads the description through lilv, and validates it against
    # the LV2 standard's schemas
    liblilv-dev lv2-dev sordi
    # the end-to-end host checks: a JACK server and an LV2 host on it (jackd2's question
    # about realtime priority is answered with its default, no, when unattended)
    jackd2 jalv
    # Ardour 7 for the host checks of the LV2 and the VST3 (about 53 MB to download, 200 MB
    # installed, 13 s to install here; its checks take about 50 s)
    ardour
    # the installed desktop entry's check
    desktop-file-utils
    # backtraces of an application that does not quit in the standalone tests
    gdb
    # sanitizers and fuzzing
    clang libclang-rt-14-dev llvm-14
    # a decimal-comma locale for the locale-independence tests
    locales
)

package_packages=(
    # the tools' manual pages from their --help, the package's dependencies from its
    # binaries, and the package's check
    help2man dpkg-dev file lintian
)

packages=("${run_packages[@]}")
if $dev; then
    packages+=("${dev_packages[@]}")
fi
if $package; then
    packages+=("${package_packages[@]}")
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "==> All required packages are installed."
else
    echo "==> Installing missing packages: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# German locale with a decimal comma, so the tests can prove number reading ignores the locale.
if $dev && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "==> Generating the de_DE.UTF-8 locale"
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
