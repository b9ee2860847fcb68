#!/usr/bin/env bash
# Runs every benchmark program of a build (BUILD_DIR/bench/bench_*) and prints
# one table of figures against bench/goals.tsv (see bench/README.md).
# usage: bench/run_all.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: run_all.sh BUILD_DIR}"
out="$build/bench-results"
rm -rf "$out"
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
status=0
results=()
for program in "$build"/bench/bench_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue # not the *_autogen folders
    name="$(basename "$program")"
    echo "running $name ..." >&2
    # Figures go to the JSON file; what the program prints goes to its log.
    if ! "$program" --benchmark_out="$out/$name.json" --benchmark_out_format=json \
        >"$out/$name.log" 2>&1; then
        echo "$name failed (log: $out/$name.log)" >&2
        tail -20 "$out/$name.log" >&2
        status=1
    fi
    [ -s "$out/$name.json" ] && results+=("$out/$name.json")
done
if [ ${#results[@]} -eq 0 ]; then
    echo "no benchmark results in $build/bench" >&2
    exit 1
fi
echo
"$build/bench/bench-table" "$here/goals.tsv" "${results[@]}" || status=1
echo
echo "figures: $out/*.json; program output: $out/*.log" >&2
exit $status
