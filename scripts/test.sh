#!/usr/bin/env bash
# Builds Tessaron with its tests and runs the whole test suite, then the reliability
# checks (scripts/reliability.sh). Settings, all optional:
#   JOBS       build and test parallelism (default: the number of cores, nproc)
#   BUILD_DIR  the build directory (default build/)
# and the lengths of the reliability checks (STRESS_SECONDS, FUZZ_SECONDS,
# SOAK_SECONDS, TIMING_SECONDS; see scripts/reliability.sh). Every step's wall time
# and CPU time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

export JOBS=${JOBS:-$(nproc)}
export BUILD_DIR=${BUILD_DIR:-build}
steps_label=test
source scripts/steps.sh
trap steps_summary EXIT

step "Installing what is missing"
scripts/install-deps.sh --dev

# The soak render and the stress test are built here too: the soak step of the
# reliability checks runs them from this plain Release build. The project's own
# warnings are errors here.
step "Configuring and building (Release, tests, benchmarks, soak and stress) in $BUILD_DIR/ with $JOBS jobs"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARON_SOAK=ON -DTESSARON_STRESS=ON -DTESSARON_WERROR=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

step "Running the test suite"
# Editor and standalone tests need a display: give them a virtual one. Without
# -noreset it forgets its atoms whenever no test happens to be connected.
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-noreset -screen 0 1600x1200x24" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
else
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
fi

if [ -x scripts/reliability.sh ]; then
    step "Running the reliability checks (sanitizers, stress, fuzzing, soak)"
    scripts/reliability.sh
fi

step_end
echo "==> All tests passed."
