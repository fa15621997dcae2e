#!/usr/bin/env bash
# Builds Tessaron (Release) and starts the standalone application.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "==> Configuring and building (Release) in build/"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target Tessaron_Standalone Tessaron_VST3 Tessaron_LV2

app="build/Tessaron_artefacts/Release/Standalone/Tessaron"
echo "==> Built: $app"
echo "    VST3:  build/Tessaron_artefacts/Release/VST3/Tessaron.vst3"
echo "    LV2:   build/Tessaron_artefacts/Release/LV2/Tessaron.lv2"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "==> No display found (DISPLAY is not set), so the window cannot open."
    echo "    Run it on a desktop session, or start a virtual display first, e.g.:"
    echo "        Xvfb :99 & export DISPLAY=:99 && $app"
    echo "    or: xvfb-run -a $app"
    exit 1
fi

echo "==> Starting Tessaron"
exec "$app" "$@"
