#!/usr/bin/env python3
"""The Windows VST3 plug-in as the setup installs it, loaded by a VST3 host under wine and
compared with the Linux build of the same plug-in in the same host code (tests/host/HostCheck.cpp):

- a scan of C:\\Program Files\\Common Files\\VST3 finds Olva: its name, stereo in and out, and the
  thirteen parameters with the same names and defaults as on Linux;
- the test renders (synced at 100 BPM and free times, at 44.1 and 48 kHz) match the Linux
  renders within TOLERANCE, and each build's state round trip keeps the values;
- a state saved by either build restores the same values in the other;
- the editor opens in a window and closes cleanly (a screenshot is kept).

    vst3_under_wine.py SETUP_EXE HOST_CHECK_EXE LINUX_HOST_TESTS LINUX_VST3 [SCREENSHOT_PNG]

LINUX_HOST_TESTS is OlvaHostTests, which runs the same checks as "OlvaHostTests --check ...".
"""

import array
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from olva_facts import facts  # noqa: E402

# The two builds are compiled by different compilers' runtimes (glibc's and mingw-w64's maths
# for the pan law's sines and cosines, and the tempo's divisions), so the last bit of a sample
# may differ. 1e-6 of full scale is -120 dB, far below anything heard (so far they agree exactly).
TOLERANCE = 1e-6

CASES = ["synced-100bpm-44100", "synced-100bpm-48000", "free-44100", "free-48000"]
BUNDLE_IN_WINDOWS = "C:\\Program Files\\Common Files\\VST3\\olva.vst3"
# JUCE 7.0.5's host on Windows loads a bundle by the DLL inside it, which is what its scan lists.
PLUGIN_IN_WINDOWS = BUNDLE_IN_WINDOWS + "\\Contents\\x86_64-win\\olva.vst3"


def fail(message):
    sys.exit(f"vst3_under_wine: {message}")


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=300, **kwargs)
    if result.returncode != 0:
        fail(f"{' '.join(command)} exited with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result.stdout


def parameter_lines(output):
    return [line for line in output.splitlines() if line.startswith("  ")]


def floats(path):
    values = array.array("f")
    with open(path, "rb") as f:
        values.frombytes(f.read())
    if sys.byteorder != "little":
        values.byteswap()
    return values


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def main(setup, host_exe, linux_host, linux_vst3, screenshot):
    work = tempfile.mkdtemp(prefix="olva-vst3-wine-")
    # Both builds run with a home of their own: the user's documents and settings stay untouched.
    made = subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine-env"), work],
                          capture_output=True, text=True, check=True, timeout=300).stdout
    env = dict(os.environ, **dict(line.split("=", 1) for line in made.splitlines()))
    wine = lambda *args: run(["wine", *args], env=env)
    linux = lambda *args: run([linux_host, "--check", *args], env=env)

    try:
        wine(setup, "/S")
        subprocess.run(["wineserver", "-w"], env=env, timeout=120)
        bundle = f"{env['WINEPREFIX']}/drive_c/Program Files/Common Files/VST3/olva.vst3"
        binary = f"{bundle}/Contents/x86_64-win/olva.vst3"
        if not os.path.isfile(binary):
            fail("the setup installed no Common Files\\VST3\\olva.vst3\\Contents\\x86_64-win\\olva.vst3")
        layout = sorted(os.path.relpath(os.path.join(d, n), os.path.dirname(bundle))
                        for d, _, names in os.walk(bundle) for n in names)
        print("bundle: " + ", ".join(f"{p} ({os.path.getsize(os.path.join(os.path.dirname(bundle), p))} bytes)" for p in layout))

        # What a host's scan of the folder every Windows DAW scans finds.
        scan = wine(host_exe, "scan")
        print(scan, end="")
        if not any(line.startswith(f"found {BUNDLE_IN_WINDOWS}") for line in scan.splitlines()):
            fail("the scan did not find Olva in C:\\Program Files\\Common Files\\VST3")
        # Olva's thirteen, and the bypass parameter that JUCE's VST3 wrapper adds for hosts.
        for expected in (f"name olva by Olva Audio, version {facts()['OLVA_VERSION']}", "buses 2 in, 2 out", "parameters 14, with their defaults:"):
            if expected not in scan.splitlines():
                fail(f"the scan does not say: {expected}")
        linux_scan = linux("scan", os.path.dirname(linux_vst3))
        if parameter_lines(scan) != parameter_lines(linux_scan):
            fail("the parameters differ from the Linux build's:\n" + linux_scan)

        # The same renders in both builds.
        windows_out, linux_out = f"{work}/windows", f"{work}/linux"
        print(wine(host_exe, "render", PLUGIN_IN_WINDOWS, windows_path(windows_out)), end="")
        linux("render", linux_vst3, linux_out)
        largest = 0.0
        for case in CASES:
            ours, theirs = floats(f"{windows_out}/{case}.f32"), floats(f"{linux_out}/{case}.f32")
            if len(ours) != len(theirs):
                fail(f"{case}: {len(ours)} samples on Windows, {len(theirs)} on Linux")
            difference = max(abs(a - b) for a, b in zip(ours, theirs))
            peak = max(abs(a) for a in theirs)
            identical = sum(1 for a, b in zip(ours, theirs) if a == b)
            print(f"{case}: {len(ours)} samples, peak {peak:.3f}, largest difference {difference:.3g}, "
                  f"{identical} of them identical")
            largest = max(largest, difference)
        if largest > TOLERANCE:
            fail(f"the Windows renders differ from the Linux renders by up to {largest:.3g} (more than {TOLERANCE})")

        # A state block from either build restores the same values in the other.
        for case in CASES:
            from_linux = wine(host_exe, "restore", PLUGIN_IN_WINDOWS, windows_path(f"{linux_out}/{case}.state"))
            from_windows = linux("restore", linux_vst3, f"{windows_out}/{case}.state")
            own = linux("restore", linux_vst3, f"{linux_out}/{case}.state")
            if parameter_lines(from_linux) != parameter_lines(own) or parameter_lines(from_windows) != parameter_lines(own):
                fail(f"{case}: a state does not restore the same values in the other build:\n{own}\n{from_linux}\n{from_windows}")
        print(f"the states of all {len(CASES)} cases restore the same values across the two builds")

        # The editor in a window, then closed.
        editor = subprocess.Popen(["wine", host_exe, "editor", PLUGIN_IN_WINDOWS, "8"], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        opened = editor.stdout.readline().strip()
        if not opened.startswith("editor open"):
            editor.kill()
            fail(f"the editor did not open: {opened} {editor.stderr.read()}")
        print(opened)
        time.sleep(4)
        if screenshot:
            os.makedirs(os.path.dirname(os.path.abspath(screenshot)), exist_ok=True)
            subprocess.run(["import", "-window", "root", screenshot], check=True, timeout=60)
        rest, errors = editor.communicate(timeout=120)
        if editor.returncode != 0 or "editor closed" not in rest:
            fail(f"the editor did not close cleanly (exit {editor.returncode}): {rest}{errors}")
        print("editor closed, exit 0")
    finally:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=env, capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__.strip().splitlines()[-3])
    if not os.environ.get("OLVA_ON_PRIVATE_DISPLAY"):
        os.environ["OLVA_ON_PRIVATE_DISPLAY"] = "1"
        private_display = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib", "private-display")
        os.execv(private_display, [private_display, sys.executable] + sys.argv)
    main(*sys.argv[1:5], sys.argv[5] if len(sys.argv) == 6 else None)
