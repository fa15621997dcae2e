#!/usr/bin/env bash
# Builds Tessaron (Release, without the test suite) and starts the standalone application.
#
#   scripts/run.sh [--virtual-display] [application options...]
#
# Without a display (a server, an SSH session) it cannot open its window: it says so,
# renders a short demonstration of the default sound with tessaron-render instead and
# prints where the WAV files are. --virtual-display installs Xvfb when it is missing
# and starts the application on a virtual display (its window is shown nowhere; it
# plays on the machine's audio device, if there is one).
#
# Settings, both optional:
#   JOBS       build parallelism (default: the number of cores, nproc)
#   BUILD_DIR  the build directory (default build-app/; scripts/test.sh builds in build/)
set -euo pipefail
cd "$(dirname "$0")/.."

virtual_display=false
if [ "${1:-}" = "--virtual-display" ]; then
    virtual_display=true
    shift
fi

jobs=${JOBS:-$(nproc)}
build=${BUILD_DIR:-build-app}

# Only what building and running needs; the developer tools come with scripts/test.sh.
scripts/install-deps.sh

echo "==> Configuring and building (Release) in $build/ with $jobs jobs"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARON_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"

app="$build/Tessaron_artefacts/Release/Standalone/Tessaron"
render="$build/tools/tessaron-render"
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

if $virtual_display; then
    if ! command -v xvfb-run >/dev/null 2>&1; then
        echo "==> Installing the virtual display (xvfb, xauth)"
        sudo=""
        if [ "$(id -u)" -ne 0 ]; then
            sudo="sudo"
        fi
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends xvfb xauth
    fi
    echo "==> Starting Tessaron on a virtual display (nothing is shown on screen; Ctrl-C ends it)"
    exec xvfb-run -a -s "-screen 0 1600x1200x24" "$app" "$@"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "==> No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open."
    echo "    Instead, the default sound rendered offline with tessaron-render:"

    # C major, C4 E4 G4, held for two seconds: a Standard MIDI File, format 0, 480 ticks
    # per quarter at the default 120 bpm.
    demo="$build/demo"
    mkdir -p "$demo"
    printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\35'\
'\0\220\74\144\0\220\100\144\0\220\103\144'\
'\217\0\200\74\0\0\200\100\0\0\200\103\0\0\377\57\0' >"$demo/chord.mid"

    "$render" --quiet "$demo/chord.mid" "$demo/chord-12-tet.wav"
    echo "    $demo/chord-12-tet.wav             the chord in 12-tone equal temperament"
    "$render" --quiet --set system=12 "$demo/chord.mid" "$demo/chord-bohlen-pierce.wav"
    echo "    $demo/chord-bohlen-pierce.wav      the same keys in Bohlen-Pierce (13 equal steps of 3:1)"
    echo "    (the MIDI file: $demo/chord.mid; $render --help tells more)"
    echo "==> To start the application on a virtual display instead: scripts/run.sh --virtual-display"
    exit 0
fi

echo "==> Starting Tessaron"
exec "$app" "$@"
