#!/usr/bin/env bash
# Builds Tessaron (Release, without the test suite) and starts the standalone application.
# Settings, both optional:
#   JOBS       build parallelism (default: the number of cores, nproc)
#   BUILD_DIR  the build directory (default build-app/; scripts/test.sh builds in build/)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
build=${BUILD_DIR:-build-app}

# Only what building and running needs; the developer tools come with scripts/test.sh.
scripts/install-deps.sh

echo "==> Configuring and building (Release) in $build/ with $jobs jobs"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"

app="$build/Tessaron_artefacts/Release/Standalone/Tessaron"
echo "==> Built: $app"
echo "    VST3:  $build/Tessaron_artefacts/Release/VST3/Tessaron.vst3"
echo "    LV2:   $build/Tessaron_artefacts/Release/LV2/Tessaron.lv2"
for tool in "$build"/tools/tessaron-*; do
    if [ -x "$tool" ]; then
        echo "    Tool:  $tool"
    fi
done
echo "==> To install: cmake --install $build --prefix ~/.local   (for you; the plug-ins go to ~/.vst3 and ~/.lv2)"
echo "    or:         sudo cmake --install $build               (for everyone, under /usr/local)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "==> No display found (DISPLAY is not set), so the window cannot open."
    echo "    Run it on a desktop session, or start a virtual display first, e.g.:"
    echo "        Xvfb :99 & export DISPLAY=:99 && $app"
    echo "    or: xvfb-run -a $app   (both from the package xvfb)"
    exit 1
fi

echo "==> Starting Tessaron"
exec "$app" "$@"
