# Named steps with their wall time and CPU time, sourced by the test scripts.
#
#   step "what runs now"    ends the step before (if any) and starts this one
#   steps_summary           ends the last step and prints every step's times
#
# CPU time is user + system time of this shell and of every process it has waited
# for (compilers, tests, sanitized programs). It is what predicts the time on a
# machine with fewer cores: a build step takes about CPU / cores of wall time there.

steps_label=${steps_label:-steps}
step_names=()
step_walls=()
step_cpus=()
step_current=
step_wall_start=
step_cpu_start=
steps_wall_start=$(date +%s.%N)
clock_ticks=$(getconf CLK_TCK)

# CPU seconds of this shell and its waited-for children so far (from /proc: after
# the command name, fields 12 to 15 are utime, stime, cutime and cstime in ticks).
cpu_seconds() {
    awk -v ticks="$clock_ticks" '{ sub (/^.*\) /, ""); printf "%.1f", ($12 + $13 + $14 + $15) / ticks }' /proc/$$/stat
}

step_end() {
    [ -n "$step_current" ] || return 0
    step_names+=("$step_current")
    step_walls+=("$(awk -v a="$step_wall_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')")
    step_cpus+=("$(awk -v a="$step_cpu_start" -v b="$(cpu_seconds)" 'BEGIN { printf "%.0f", b - a }')")
    step_current=
}

step() {
    step_end
    step_current=$1
    step_wall_start=$(date +%s.%N)
    step_cpu_start=$(cpu_seconds)
    echo "==> [$steps_label $(awk -v a="$steps_wall_start" -v b="$step_wall_start" 'BEGIN { printf "%.0f", b - a }') s] $1"
}

steps_summary() {
    step_end
    local i total_wall total_cpu
    echo "==> [$steps_label] times per step (wall, CPU = user + system of every process):"
    for i in "${!step_names[@]}"; do
        printf '    %6s s wall  %6s s CPU   %s\n' "${step_walls[$i]}" "${step_cpus[$i]}" "${step_names[$i]}"
    done
    total_wall=$(awk -v a="$steps_wall_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')
    total_cpu=$(cpu_seconds)
    printf '    %6s s wall  %6.0f s CPU   all (on %s cores)\n' "$total_wall" "$total_cpu" "$(nproc)"
}
