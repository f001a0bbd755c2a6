# Shell helpers for starting Olva's app on a private X server and finding its window, shared by
# scripts/screenshot, scripts/fuzz and tests/windows/wine_smoke.sh (the Python tests have
# tests/e2e/olva_app.py).
# Source it; each function reports its own failure and returns non-zero.

# Runs the calling script again on a private X server (private-display), unless it already runs
# there: call as
#     on_private_display "$0" "$@"
# at the top of the script. The marker variable keeps the second run from starting a third.
on_private_display() {
    if [ -z "${OLVA_ON_PRIVATE_DISPLAY:-}" ]; then
        OLVA_ON_PRIVATE_DISPLAY=1 exec "$(dirname "${BASH_SOURCE[0]}")/private-display" "$@"
    fi
}

# Prints the id of the first visible window whose title matches the regular expression NAME once
# it appears. Fails if process PID ends first or if no such window appears within SECONDS.
#     window="$(wait_for_window PID SECONDS NAME)"
wait_for_window() {
    local pid="$1" seconds="$2" name="$3" window=""
    for _ in $(seq 1 $((seconds * 10))); do
        window="$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1 || true)"
        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || { echo "the program exited before its window '$name' appeared" >&2; return 1; }
        sleep 0.1
    done
    echo "no window '$name' within $seconds s" >&2
    return 1
}

# The same for Olva's own window, titled "olva".
wait_for_olva_window() {
    wait_for_window "$1" "$2" '^olva$'
}

# Saves a PNG of window WINDOW to FILE, making FILE's folder if needed.
save_window_png() {
    mkdir -p "$(dirname "$2")"
    import -window "$1" "$2"
}
