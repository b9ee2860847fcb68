#!/usr/bin/env bash
# Fuzzing proper: each target for SECONDS (default 60), starting from its
# committed corpus. New inputs go to BUILD_DIR/work/<target>/ (the committed
# corpus is only read); crashes to BUILD_DIR/crashes/. To keep a new input for
# the regression run, copy it into corpus/<target>/.
# usage: fuzz/fuzz.sh BUILD_DIR [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: fuzz.sh BUILD_DIR [SECONDS]}"
seconds="${2:-60}"
mkdir -p "$build/crashes"
failed=0
while read -r target; do
    [ -n "$target" ] || continue
    # Extra libFuzzer flags of a target, one line in options/<target>.
    extra=()
    [ -f "$here/options/$target" ] && read -r -a extra <"$here/options/$target"
    work="$build/work/$target"
    mkdir -p "$work" "$here/corpus/$target"
    echo "fuzz $target for ${seconds}s" >&2
    if ! "$build/fuzz_$target" "$work" "$here/corpus/$target" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 "${extra[@]}" -print_final_stats=1 \
        -artifact_prefix="$build/crashes/$target-" >"$build/fuzz-$target.log" 2>&1; then
        echo "fuzz $target: FOUND A CRASH (log: $build/fuzz-$target.log)" >&2
        grep -aE 'FUZZ_REQUIRE|ERROR: |runtime error|Test unit written' "$build/fuzz-$target.log" >&2 || true
        failed=1
    else
        grep -aE '^stat::number_of_executed_units|^Done' "$build/fuzz-$target.log" | tail -1 >&2
    fi
done <"$build/fuzz-targets.txt"
exit $failed
