#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages Tessaron needs to build, test and run,
# but only those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git
    # JUCE 7 with its VST3 and LV2 SDKs, and what its Linux back ends link against
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl-dev
    # the editor's typeface stand-in
    fonts-lato
    # tests and benchmarks
    googletest libgtest-dev libbenchmark-dev
    # windows without a display, window inspection, plug-in host checks
    xvfb xauth x11-utils xdotool lilv-utils
    # backtraces of an application that does not quit in the standalone tests
    gdb
    # sanitizers and fuzzing
    clang libclang-rt-14-dev llvm-14
    # a decimal-comma locale for the locale-independence tests
    locales
)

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
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# German locale with a decimal comma, so the tests can prove number reading ignores the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "==> Generating the de_DE.UTF-8 locale"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
