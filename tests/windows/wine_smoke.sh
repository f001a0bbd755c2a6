#!/usr/bin/env bash
# Starts olva.exe under wine in a fresh prefix, on a private X server, with a null ALSA
# output so wine has an audio device: its window titled "olva" must appear and the
# process must stay up; a screenshot is saved. Everything started here is stopped here.
#     wine_smoke.sh OLVA_EXE [SCREENSHOT_PNG]
set -euo pipefail
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
screenshot="${2:-}"

if [ -z "${OLVA_WINE_INNER:-}" ]; then
    OLVA_WINE_INNER=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work="$(mktemp -d)"
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"

app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

wineboot --init > /dev/null 2>&1 || true

wine "$exe" > "$work/wine.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 1 600); do
    window="$(xdotool search --onlyvisible --name '^olva$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || { echo "wine_smoke: olva.exe exited before its window appeared" >&2; tail -n 20 "$work/wine.log" >&2; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "wine_smoke: no window titled olva within 60 s" >&2; exit 1; }

sleep 5
kill -0 "$app_pid" 2>/dev/null || { echo "wine_smoke: olva.exe did not stay up" >&2; exit 1; }

if [ -n "$screenshot" ]; then
    mkdir -p "$(dirname "$screenshot")"
    import -window "$window" "$screenshot"
fi

echo "wine_smoke: olva.exe showed its window and stayed up"
