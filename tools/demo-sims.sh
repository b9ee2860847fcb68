# Sourced by tools/demo.sh and tools/demo-site.sh: simulated loggers started
# in the background and stopped together. Needs $sim (the qvx-sim program).
sims=()

stop_sims() {
    for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${sims[@]}"; do wait "$pid" 2>/dev/null || true; done
}

# Starts a simulator; its first lines say where it listens, then "ready".
start_sim() { # log-file args...
    local log="$1"; shift
    "$sim" "$@" >"$log" 2>&1 &
    sims+=($!)
    for _ in $(seq 1 50); do
        grep -q '^ready' "$log" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "qvx-sim did not start: $(cat "$log")" >&2
    return 1
}
