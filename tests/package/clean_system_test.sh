#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 system (a debootstrap chroot) the way a
# musician would, uses it there, and removes it again:
#   - apt-get install ./olva_*.deb pulls every runtime dependency;
#   - olva-render --version and a short render work; lv2ls lists Olva's URI;
#   - olva without a display says so and exits non-zero;
#   - apt-get purge leaves no file of the package behind.
#     clean_system_test.sh DEB [WORK_DIR]
# The minimal system is debootstrapped once into WORK_DIR (default build-package/) as a tarball
# and unpacked afresh for every run. Needs root (chroot and mounts).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/lib/debian-mirror.sh"
source "$root/scripts/lib/facts.sh"
deb="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="${2:-$root/build-package}"
base="$work/bookworm-minbase.tar"
system="$work/clean-system"
uri="$(fact "$root/build" OLVA_LV2_URI)"
version="$(fact "$root/build" OLVA_VERSION)"

[ "$(id -u)" -eq 0 ] || { echo "clean_system_test: needs root (chroot)" >&2; exit 2; }
[ -f "$deb" ] || { echo "clean_system_test: no package at $1" >&2; exit 2; }
"$root/scripts/install-deps" deb

mkdir -p "$work"
if [ ! -f "$base" ]; then
    rm -rf "$work/debootstrap"
    # From the archive the machine's own apt uses.
    mirror="$(debian_mirror bookworm)"
    debootstrap --variant=minbase bookworm "$work/debootstrap" "$mirror" > "$work/debootstrap.log"
    tar -C "$work/debootstrap" -cf "$base.part" . && mv "$base.part" "$base"
    rm -rf "$work/debootstrap"
fi

cleanup() {
    for mount in proc dev/pts dev; do
        mountpoint -q "$system/$mount" && umount "$system/$mount" || true
    done
    rm -rf "$system"
}
trap cleanup EXIT
cleanup
mkdir -p "$system"
tar -C "$system" -xf "$base"
# apt and dpkg work without these where a sandbox forbids mounts; maintainer scripts like them.
mount -t proc proc "$system/proc" 2>/dev/null || echo "clean_system_test: no /proc in the system (mount refused)"
mount --bind /dev "$system/dev" 2>/dev/null && mount --bind /dev/pts "$system/dev/pts" 2>/dev/null ||
    echo "clean_system_test: no /dev in the system (mount refused)"
cp /etc/resolv.conf "$system/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$system/tmp/"

# A second of a 440 Hz tone, 16-bit stereo at 48 kHz.
python3 - "$system/tmp/in.wav" <<'PYTHON'
import math, struct, sys
rate, frames = 48000, 48000
data = b"".join(struct.pack("<hh", s, s) for s in (int(12000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(frames)))
fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PYTHON

in_system() { chroot "$system" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
check() { echo "clean_system_test: $*"; }
fail() { echo "clean_system_test: FAILED: $*" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive
in_system apt-get update -q > /dev/null
in_system apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" > "$work/clean-system-install.log" ||
    { tail -n 20 "$work/clean-system-install.log" >&2; fail "apt-get install of the package"; }
check "installed with: $(grep -c '^Setting up' "$work/clean-system-install.log") packages set up"

[ "$(in_system olva-render --version)" = "olva-render $version" ] || fail "olva-render --version"
in_system olva-render --quiet --set drywet=50 /tmp/in.wav /tmp/out.wav || fail "olva-render rendered nothing"
[ "$(stat -c %s "$system/tmp/out.wav")" -gt 192000 ] || fail "the render is shorter than its input"
check "olva-render --version and a render work"

in_system apt-get install -y -q --no-install-recommends lilv-utils > /dev/null
plugins="$(in_system lv2ls)"   # read whole: with pipefail, "lv2ls | grep -q" fails when grep leaves early
grep -qxF "$uri" <<< "$plugins" || fail "lv2ls does not list $uri"
check "lv2ls lists $uri"

set +e
message="$(in_system olva 2>&1)"
status=$?
set -e
[ "$status" -ne 0 ] && [[ "$message" == *"no X11 display"* ]] || fail "olva without a display: status $status, '$message'"
check "olva without a display: status $status, '$message'"

in_system dpkg-query -L olva | sort > "$work/clean-system-files.txt"
in_system apt-get purge -y -q olva > /dev/null
left=()
while read -r path; do
    [ -e "$system$path" ] && [ ! -d "$system$path" ] && left+=("$path")
done < "$work/clean-system-files.txt"
for dir in /usr/lib/lv2/olva.lv2 /usr/lib/vst3/olva.vst3 /usr/share/doc/olva; do
    [ -e "$system$dir" ] && left+=("$dir")
done
[ ${#left[@]} -eq 0 ] || fail "left behind after purge: ${left[*]}"
in_system dpkg-query -W olva > /dev/null 2>&1 && fail "olva is still known to dpkg after purge"
check "purged: none of its $(wc -l < "$work/clean-system-files.txt") paths left"
echo "clean_system_test: passed"
