#!/usr/bin/env bash
# Builds the Debian package of Tessaron into dist/ and checks it with lintian:
# the application, tessaron-render and tessaron-tuning in /usr/bin, the plug-ins in
# /usr/lib/vst3 and /usr/lib/lv2, the desktop entry, icons, manual pages, copyright and
# changelog. Installs what building and packaging need (with sudo when not root).
# Settings, all optional:
#   JOBS       build parallelism (default: the number of cores, nproc)
#   BUILD_DIR  the build directory (default build-package/)
#
#   scripts/package.sh
#   sudo apt install ./dist/tessaron_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=${JOBS:-$(nproc)}
build=${BUILD_DIR:-build-package}

scripts/install-deps.sh --package

echo "==> Configuring and building (Release, no tests) in $build/ with $jobs jobs"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$jobs"

echo "==> Packaging into dist/"
mkdir -p dist
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$root/dist" >/dev/null
rm -rf dist/_CPack_Packages
package=$(ls -t dist/tessaron_*.deb | head -n 1)

echo "==> lintian $package"
# Errors fail the script; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$package"
echo "==> $package"
echo "    install:  sudo apt install ./$package"
echo "    remove:   sudo apt remove tessaron"
