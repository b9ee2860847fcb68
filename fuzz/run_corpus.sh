#!/usr/bin/env bash
# Regression run: every fuzz target over its corpus folder corpus/<target>/,
# each input once. Seconds, not minutes; part of ./run test.
# usage: fuzz/run_corpus.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: run_corpus.sh BUILD_DIR}"
failed=0
while read -r target; do
    [ -n "$target" ] || continue
    # Extra libFuzzer flags of a target, one line in options/<target>.
    extra=()
    [ -f "$here/options/$target" ] && read -r -a extra <"$here/options/$target"
    corpus="$here/corpus/$target"
    if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
        echo "fuzz $target: no corpus" >&2
        failed=1
        continue
    fi
    log="$build/regression-$target.log"
    count=$(find "$corpus" -type f | wc -l)
    # -runs=0: run the corpus once and stop. A hang counts as a failure after 10 s.
    if "$build/fuzz_$target" -runs=0 -timeout=10 -rss_limit_mb=2048 "${extra[@]}" \
        -artifact_prefix="$build/regression-$target-" "$corpus" >"$log" 2>&1; then
        printf 'fuzz %-20s %4d inputs  ok\n' "$target" "$count"
    else
        printf 'fuzz %-20s %4d inputs  FAILED (log: %s)\n' "$target" "$count" "$log"
        tail -40 "$log"
        failed=1
    fi
done <"$build/fuzz-targets.txt"
exit $failed
