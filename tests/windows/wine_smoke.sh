#!/usr/bin/env bash
# Starts olva.exe under wine in a fresh prefix, on a private X server, with a null ALSA
# output so wine has an audio device: its window titled "olva" must appear and the
# process must stay up; a screenshot is saved. Everything started here is stopped here.
#     wine_smoke.sh OLVA_EXE [SCREENSHOT_PNG]
#     wine_smoke.sh --setup SETUP_EXE [SCREENSHOT_PNG]
# With --setup, the installer runs silently first (/S) and must leave olva.exe in Program Files,
# a Start-menu shortcut and an Add/Remove Programs entry; the installed olva.exe is the one
# started; then the silent uninstall must remove all three and keep the user's presets.
set -euo pipefail
. "$(dirname "$0")/../../scripts/lib/app-window.sh"
on_private_display "$0" "$@"

setup=""
if [ "${1:-}" = "--setup" ]; then
    setup="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
    shift
fi
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
screenshot="${2:-}"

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

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Olva'
installed="$WINEPREFIX/drive_c/Program Files/Olva"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Olva.lnk"
fail() { echo "wine_smoke: $*" >&2; exit 1; }

if [ -n "$setup" ]; then
    wine "$setup" /S > "$work/setup.log" 2>&1 || { cat "$work/setup.log" >&2; fail "the setup failed"; }
    wineserver -w
    [ -f "$installed/olva.exe" ] || fail "no olva.exe in Program Files\\Olva"
    [ -f "$installed/uninstall.exe" ] || fail "no uninstaller in Program Files\\Olva"
    [ -f "$shortcut" ] || fail "no Start-menu shortcut"
    # Read whole, then searched: with pipefail, "wine ... | grep -q" fails whenever grep has found
    # its line and gone before wine has written the rest.
    entry="$(wine reg query "$uninstall_key" 2>/dev/null || true)"
    grep -q "DisplayVersion.*1\.0\.0" <<< "$entry" || fail "no Add/Remove Programs entry with version 1.0.0"
    grep -q "Publisher.*Olva Audio" <<< "$entry" || fail "no publisher in the Add/Remove Programs entry"
    echo "wine_smoke: the setup installed olva.exe, the shortcut and the Add/Remove Programs entry"
    exe="$installed/olva.exe"
fi

wine "$exe" > "$work/wine.log" 2>&1 &
app_pid=$!

window="$(wait_for_olva_window "$app_pid" 60)" || { tail -n 20 "$work/wine.log" >&2; fail "olva.exe showed no window"; }

sleep 5
kill -0 "$app_pid" 2>/dev/null || { echo "wine_smoke: olva.exe did not stay up" >&2; exit 1; }

[ -z "$screenshot" ] || save_window_png "$window" "$screenshot"

echo "wine_smoke: olva.exe showed its window and stayed up"

if [ -n "$setup" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    presets="$WINEPREFIX/drive_c/users/$(whoami)/Documents/olva presets"
    mkdir -p "$presets" && echo kept > "$presets/Mine.olva"
    wine "$installed/uninstall.exe" /S > "$work/uninstall.log" 2>&1 || fail "the uninstaller failed"
    # The uninstaller runs from a copy of itself and returns at once: wait for it.
    for _ in $(seq 1 300); do [ -e "$installed" ] || break; sleep 0.1; done
    wineserver -w
    [ ! -e "$installed" ] || fail "left behind in Program Files: $(ls "$installed")"
    [ ! -e "$shortcut" ] || fail "the Start-menu shortcut is still there"
    if wine reg query "$uninstall_key" > /dev/null 2>&1; then fail "the Add/Remove Programs entry is still there"; fi
    [ -f "$presets/Mine.olva" ] || fail "the uninstaller removed the user's presets"
    echo "wine_smoke: the silent uninstall removed them all and kept the user's presets"
fi
