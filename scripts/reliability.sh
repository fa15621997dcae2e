#!/usr/bin/env bash
# Reliability checks of the core, each in its own build flavour (build-rel-<flavour>):
#   asan    the whole GoogleTest suite built with AddressSanitizer + UndefinedBehaviorSanitizer (gcc),
#           the vector kernels at -O1 with nothing inlined, so that the voice equality tests
#           check both vector paths (AVX and four lanes) with every helper called out of line
#   tsan    the two-thread stress test under ThreadSanitizer, built with clang and with gcc
#           (the latter with the vector kernels out of line, as in asan)
#   fuzz    every libFuzzer target for a bounded time
#   soak    the soak render and the stress test's block timing, in the plain Release
#           build that scripts/test.sh builds (BUILD_DIR, default build/)
# Any sanitizer report fails the run. Each step prints its wall and CPU time at the end.
#
#   scripts/reliability.sh [--long] [asan] [tsan] [fuzz] [soak]
#
# Without step names all four run. --long runs the long versions (stress 300 s,
# 10 min per fuzzer, 15 min of soak audio). The times can also be set one by one:
# STRESS_SECONDS, FUZZ_SECONDS, SOAK_SECONDS, and the stress test's block timing in
# the soak step TIMING_SECONDS. JOBS (or RELIABILITY_JOBS) sets the build parallelism
# (default: all cores under CI, else at most 6).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

long=0
steps=()
for arg in "$@"; do
    case "$arg" in
        --long) long=1 ;;
        asan|tsan|fuzz|soak) steps+=("$arg") ;;
        *) echo "usage: $0 [--long] [asan] [tsan] [fuzz] [soak]" >&2; exit 2 ;;
    esac
done
[ ${#steps[@]} -eq 0 ] && steps=(asan tsan fuzz soak)

if [ "$long" -eq 1 ]; then
    stress_seconds=${STRESS_SECONDS:-300}; fuzz_seconds=${FUZZ_SECONDS:-600}; soak_seconds=${SOAK_SECONDS:-900}
else
    stress_seconds=${STRESS_SECONDS:-20}; fuzz_seconds=${FUZZ_SECONDS:-25}; soak_seconds=${SOAK_SECONDS:-60}
fi
timing_seconds=${TIMING_SECONDS:-10}

if [ -n "${RELIABILITY_JOBS:-${JOBS:-}}" ]; then
    jobs=${RELIABILITY_JOBS:-$JOBS}
elif [ -n "${CI:-}" ]; then
    jobs=$(nproc)
else
    jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
fi

for tool in gcc g++ clang-14 clang++-14 cmake ninja; do
    command -v "$tool" >/dev/null || { echo "reliability: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
clang_c=$(command -v clang-14)
clang_cxx=$(command -v clang++-14)
# Readable stack traces in sanitizer reports.
symbolizer=
if [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    symbolizer=":external_symbolizer_path=/usr/lib/llvm-14/bin/llvm-symbolizer"
fi

work=$(mktemp -d /tmp/tessaron-reliability.XXXXXX)
steps_label=reliability
source "$root/scripts/steps.sh"
trap 'steps_summary; rm -rf "$work"' EXIT

# The Scala archive beside the project (../shared), which a clone of the project alone
# lacks: the stress test and the soak then load generated texts only, and the Scala
# fuzzer starts from an empty corpus. Under CI it must be there.
scala_archive=$root/../shared/testdata/scala
if [ ! -d "$scala_archive" ]; then
    if [ -n "${CI:-}" ]; then
        echo "reliability: the test data folder $scala_archive is missing (CI is set)" >&2
        exit 1
    fi
    echo "reliability: the test data folder $scala_archive is absent: generated Scala texts only"
fi

# configure DIR CMAKE-ARGS...: configures a flavour's build directory with Ninja, the
# project's own warnings as errors.
configure() {
    local dir=$1; shift
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARON_WERROR=ON "$@" >"$work/configure.log" 2>&1 \
        || { cat "$work/configure.log"; exit 1; }
}

# flavour DIR CC CXX FLAGS LINK-FLAGS CMAKE-ARGS...: a build whose compile and link
# flags are FLAGS (sanitizer builds at -O1), plus LINK-FLAGS when linking, or a plain
# Release build when FLAGS is empty.
flavour() {
    local dir=$1 cc=$2 cxx=$3 flags=$4 link=$5; shift 5
    cc=$(command -v "$cc"); cxx=$(command -v "$cxx")
    local args=(-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "$@")
    if [ -n "$flags" ]; then
        args+=(-DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
               -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG"
               -DCMAKE_EXE_LINKER_FLAGS="$flags $link" -DCMAKE_SHARED_LINKER_FLAGS="$flags")
    fi
    # A directory configured otherwise starts afresh: CMake cannot switch compilers in
    # place (it would drop the options given here).
    local stamp="$dir/reliability-flavour.txt"
    if [ -d "$dir" ] && [ "$(cat "$stamp" 2>/dev/null)" != "${args[*]}" ]; then
        rm -rf "$dir"
    fi
    configure "$dir" "${args[@]}"
    echo "${args[*]}" >"$stamp"
}

# no_reports DIR: fails when a sanitizer wrote a report into DIR (any process).
no_reports() {
    local dir=$1
    if compgen -G "$dir/report*" >/dev/null; then
        echo "reliability: sanitizer reports:" >&2
        cat "$dir"/report* >&2
        return 1
    fi
}

# The sanitizers write every report into a log directory, so reports from child
# processes count as well, and stop at the first problem.
sanitizer_logs() {
    local dir=$1
    mkdir -p "$dir"
    export ASAN_OPTIONS="log_path=$dir/report:detect_leaks=1:abort_on_error=0:check_initialization_order=1:detect_stack_use_after_return=1:strict_string_checks=1$symbolizer"
    export UBSAN_OPTIONS="log_path=$dir/report:print_stacktrace=1:halt_on_error=1:suppressions=$root/reliability/ubsan.supp$symbolizer"
    export LSAN_OPTIONS="suppressions=$root/reliability/lsan.supp:print_suppressions=0"
    export TSAN_OPTIONS="log_path=$dir/report:halt_on_error=1:second_deadlock_stack=1:suppressions=$root/reliability/tsan.supp$symbolizer"
}

with_display() {
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-noreset -screen 0 1600x1200x24" "$@"   # -noreset: as in scripts/test.sh
    else
        "$@"
    fi
}

# The test suite is built with the project's own compiler (gcc), as in the normal build.
# Null arguments stay recoverable only so that ubsan.supp can name JUCE's empty-block
# copy; halt_on_error still stops at every other report.
asan_flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize-recover=nonnull-attribute -fno-omit-frame-pointer -g1"

run_asan() {
    local dir=$root/build-rel-asan
    step "ASan + UBSan: building the test suite in $dir"
    # The runtimes linked in, so that keep_loaded.so can be preloaded (below).
    # The vector code must be right whether or not it is inlined: here nothing of it is
    # (tests/CMakeLists.txt runs its tests on both paths).
    flavour "$dir" gcc g++ "$asan_flags" "-static-libasan -static-libubsan" -DTESSARON_BUILD_TESTS=ON -DTESSARON_SOAK=ON \
        -DTESSARON_KERNELS_OUT_OF_LINE=ON
    sanitizer_logs "$work/asan"
    local targets=(tessaron_tests tessaron_core_tests)
    if grep -q TESSARON_STANDALONE_PATH "$root"/tests/*.cpp 2>/dev/null; then
        targets+=(Tessaron_Standalone)
    fi
    ninja -C "$dir" -j "$jobs" "${targets[@]}" tessaron_soak
    no_reports "$work/asan"
    step "ASan + UBSan: running the test suite"
    gcc -shared -fPIC -O1 "$root/reliability/keep_loaded.c" -o "$work/keep_loaded.so"
    # The plug-in bundle and install checks are about the files' layout, not the code: the
    # bundles are not built here.
    # A failing test is often a sanitizer report: show the reports before failing.
    # The tests that play the real application window with synthetic mouse and key input
    # (step keyboard, mapping page) wait for what the window shows; under the sanitizers on
    # a small machine a key press now and then shows after their waits, so they run in the
    # normal build only. The application's start, quit and state restore stay here.
    # The end-to-end host checks (Hosts.*) play the built bundles and the application in
    # real hosts: their programs are not built here (ctest lists them as *_NOT_BUILT).
    local status=0
    with_display env LD_PRELOAD="$work/keep_loaded.so" \
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" \
              -E '^(PluginBundles|Install|Hosts)\.|^(StepKeyboardStandalone|MappingPageStandalone)\.|_NOT_BUILT$' || status=$?
    no_reports "$work/asan"
    [ "$status" -eq 0 ] || return "$status"
    step "ASan + UBSan: a short soak ($(( soak_seconds / 4 )) s of audio)"
    "$dir/reliability/tessaron_soak" --seconds $(( soak_seconds / 4 )) --seed 11 --no-timing
    no_reports "$work/asan"
}

run_tsan() {
    # Both compilers: they lay out and inline the vector code differently. The gcc build
    # calls the kernels' helpers out of line, as the asan step does.
    local compiler dir
    for compiler in clang gcc; do
        dir=$root/build-rel-tsan
        [ "$compiler" = gcc ] && dir=$root/build-rel-tsan-gcc
        step "TSan ($compiler): building the stress test in $dir"
        if [ "$compiler" = gcc ]; then
            flavour "$dir" gcc g++ "-fsanitize=thread -fno-omit-frame-pointer -g1" "" \
                -DTESSARON_BUILD_TESTS=OFF -DTESSARON_STRESS=ON -DTESSARON_KERNELS_OUT_OF_LINE=ON
        else
            flavour "$dir" "$clang_c" "$clang_cxx" "-fsanitize=thread -fno-omit-frame-pointer -gline-tables-only" "" \
                -DTESSARON_BUILD_TESTS=OFF -DTESSARON_STRESS=ON
        fi
        ninja -C "$dir" -j "$jobs" tessaron_stress
        sanitizer_logs "$work/tsan-$compiler"
        step "TSan ($compiler): stress test, $stress_seconds s"
        "$dir/reliability/tessaron_stress" --seconds "$stress_seconds" --seed 1
        no_reports "$work/tsan-$compiler"
    done
}

run_fuzz() {
    local dir=$root/build-rel-fuzz
    step "libFuzzer: building the fuzz targets in $dir"
    # Signed overflow stays recoverable only so that ubsan.supp can name the one in
    # JUCE's number reader; halt_on_error still stops at every other report.
    flavour "$dir" "$clang_c" "$clang_cxx" "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fsanitize-recover=signed-integer-overflow -fno-omit-frame-pointer -gline-tables-only" "" \
        -DTESSARON_BUILD_TESTS=OFF -DTESSARON_FUZZ=ON
    local fuzzers=(fuzz_state_information fuzz_state_structure fuzz_text_to_cents fuzz_text_to_keymap fuzz_parse_scala fuzz_tuning_messages fuzz_midi_file)
    ninja -C "$dir" -j "$jobs" "${fuzzers[@]}" tessaron_fuzz_seeds
    # libFuzzer prints its own reports; crashes land in the artifact directory.
    export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_string_checks=1$symbolizer"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/reliability/ubsan.supp$symbolizer"

    # Seed corpora, made fresh in a temporary directory at every run.
    local corpus=$work/corpus
    mkdir -p "$corpus"/{fuzz_state_information,fuzz_state_structure,fuzz_text_to_cents,fuzz_text_to_keymap,fuzz_parse_scala,fuzz_tuning_messages,fuzz_midi_file} "$work/artifacts"
    "$dir/reliability/tessaron_fuzz_seeds" "$corpus/fuzz_state_information" "$corpus/fuzz_text_to_cents" "$corpus/fuzz_text_to_keymap"
    cp -r "$corpus/fuzz_state_information/." "$corpus/fuzz_state_structure/"
    # libFuzzer reads corpus folders recursively and writes new inputs at the top.
    [ -d "$scala_archive" ] && cp -r "$scala_archive/." "$corpus/fuzz_parse_scala/"
    # One note of format 1 at 960 ticks a beat, for the MIDI reader to start from.
    printf 'MThd\0\0\0\6\0\1\0\1\3\300MTrk\0\0\0\15\0\220\105\144\207\100\200\105\0\0\377\57\0' \
        >"$corpus/fuzz_midi_file/note.mid"
    # A single-note change and an exact tuning, for the key-table readers.
    printf '\360\177\177\010\002\000\001\074\075\000\000\367' >"$corpus/fuzz_tuning_messages/single.syx"
    printf '[Scale Begin]\n[Exact Tuning]\nBaseFreq = 10\nnote 4 = 412.5\nnote 12 = 1200\n[Scale End]\n' \
        >"$corpus/fuzz_tuning_messages/exact.tun"

    # The short form runs from a fixed seed, so CI repeats the same search; --long explores.
    local seed=(-seed=1)
    [ "$long" -eq 1 ] && seed=()
    step "libFuzzer: ${fuzz_seconds} s per target, all ${#fuzzers[@]} at once"
    local pids=() name
    for name in "${fuzzers[@]}"; do
        local dict=()
        [ -f "$root/reliability/fuzz/$name.dict" ] && dict=(-dict="$root/reliability/fuzz/$name.dict")
        "$dir/reliability/$name" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=3072 "${seed[@]}" \
            -print_final_stats=1 -artifact_prefix="$work/artifacts/$name-" "${dict[@]}" \
            "$corpus/$name" >"$work/$name.log" 2>&1 &
        pids+=($!)
    done
    local failed=0 i
    for i in "${!fuzzers[@]}"; do
        name=${fuzzers[$i]}
        if wait "${pids[$i]}"; then
            local execs
            execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log" | tail -1)
            echo "    $name: ${execs:-?} executions in ${fuzz_seconds} s, corpus $(ls "$corpus/$name" | wc -l) inputs"
        else
            echo "    $name: FAILED" >&2
            tail -n 80 "$work/$name.log" >&2
            failed=1
        fi
    done
    if [ "$failed" -ne 0 ]; then
        echo "reliability: crash inputs were kept in $root/build-rel-fuzz/crashes" >&2
        mkdir -p "$dir/crashes" && cp "$work"/artifacts/* "$dir/crashes/" 2>/dev/null || true
        return 1
    fi
}

run_soak() {
    # The normal build, configured as scripts/test.sh configures it: there nothing is
    # left to build.
    local dir
    dir=$(cd "$root" && mkdir -p "${BUILD_DIR:-build}" && cd "${BUILD_DIR:-build}" && pwd)
    step "Soak: building in $dir (plain Release)"
    configure "$dir" -DTESSARON_SOAK=ON -DTESSARON_STRESS=ON
    ninja -C "$dir" -j "$jobs" tessaron_soak tessaron_stress
    step "Soak: $soak_seconds s of audio"
    "$dir/reliability/tessaron_soak" --seconds "$soak_seconds" --seed 7
    step "Stress test without sanitizer: block timing under load, $timing_seconds s"
    "$dir/reliability/tessaron_stress" --seconds "$timing_seconds" --seed 3
}

for step in "${steps[@]}"; do
    "run_$step"
done
step_end
echo "==> [reliability] all reliability checks passed"
