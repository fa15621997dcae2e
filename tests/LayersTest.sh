#!/usr/bin/env bash
# LayersTest.sh SOURCE_DIR: the source folders are layers, each including only from
# itself and the layers below it: tuning < dsp < voice < state < plugin < editor. The
# tuning core includes no JUCE.
set -euo pipefail
cd "$1"
layers=(tuning dsp voice state plugin editor)
failures=0
for ((i = 0; i < ${#layers[@]}; ++i)); do
    layer=${layers[$i]}
    higher=("${layers[@]:$((i + 1))}")
    for above in "${higher[@]}"; do
        if found=$(grep -rn "#include \"$above/" "$layer" 2>/dev/null); then
            echo "FAIL: $layer includes from $above, a higher layer:"
            echo "$found"
            failures=$((failures + 1))
        fi
    done
done
if found=$(grep -rn '#include <juce' tuning); then
    echo "FAIL: the tuning core includes JUCE:"
    echo "$found"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "every layer includes only from the layers below it"
