# The one callgrind loop of the instruction benchmarks. Source it.

# Runs a program that processes audio and prints "frames N", under callgrind, counting only the
# instructions inside the function TOGGLE (a callgrind --toggle-collect pattern), and prints one
# row: the row's label, the instructions, the frames and the instructions per frame.
#     count_instructions WORK_DIR TOGGLE LABEL... -- PROGRAM [ARG...]
count_instructions() {
    local work="$1" toggle="$2" label=() out frames total
    shift 2
    while [ "$1" != "--" ]; do label+=("$1"); shift; done
    shift
    out="$(mktemp "$work/callgrind.XXXXXX")"
    frames=$(valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$toggle" "$@" 2>/dev/null \
                 | awk '/^frames/ { print $2 }')
    total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    [ -n "$frames" ] && [ -n "$total" ] || { echo "${label[*]}: the program counted nothing ($*)" >&2; return 1; }
    printf '%-14s %6s %14s %10s %10.1f\n' "${label[@]}" "$total" "$frames" "$(echo "$total / $frames" | bc -l)"
}
