#!/usr/bin/env bash
# Builds Tessaron with its tests and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
echo "==> Configuring and building (Release, tests and benchmarks) in build/"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"

echo "==> Running the test suite"
# Editor and standalone tests need a display: give them a virtual one.
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir build --output-on-failure -j "$jobs"
else
    ctest --test-dir build --output-on-failure -j "$jobs"
fi

if [ -x scripts/reliability.sh ]; then
    echo "==> Running the reliability checks (sanitizers, stress, fuzzing, soak)"
    scripts/reliability.sh
fi

echo "==> All tests passed."
