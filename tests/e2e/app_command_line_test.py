"""The standalone app's command line: --help and --version answer without a display, the tempo's
options are taken, any other argument or a tempo the app cannot follow is refused, and without a
display the app says so and exits instead of crashing."""

import os
import subprocess
import sys
import tempfile
import unittest

from olva_app import NO_PRIVATE_NETWORK, PRIVATE_NETWORK
from olva_facts import facts

APP = sys.argv.pop(1) if len(sys.argv) > 1 else None


def display_without_a_server():
    """A display name no X server on this machine answers to (no socket, no lock file)."""
    for number in range(77, 1000):
        if not any(os.path.exists(path) for path in (f"/tmp/.X11-unix/X{number}", f"/tmp/.X{number}-lock")):
            return f":{number}"
    raise unittest.SkipTest("every display number from 77 to 999 has an X server")


def private_network_works():
    """Whether private-network can make a namespace here (it needs root), asked once."""
    if not hasattr(private_network_works, "answer"):
        private_network_works.answer = subprocess.run([PRIVATE_NETWORK, "true"], capture_output=True).returncode != NO_PRIVATE_NETWORK
    return private_network_works.answer


class AppCommandLine(unittest.TestCase):
    def run_app(self, args, display):
        with tempfile.TemporaryDirectory(prefix="olva-home-") as home:
            env = {k: v for k, v in os.environ.items() if k != "DISPLAY" and not k.startswith("XDG_")}
            env["HOME"] = home
            if display is not None:
                env["DISPLAY"] = display
            # Every start runs in a network namespace of its own with only loopback up (unshare -n,
            # through private-network): an argument that turns Ableton Link on, however it is
            # spelled, can send nothing off this machine. Where no namespace can be made, only
            # the starts that name no Link option run, outside one.
            if private_network_works():
                command = [PRIVATE_NETWORK, APP, *args]
            elif any("link" in arg for arg in args):
                self.skipTest("no network namespace can be made here for the app with a Link option")
            else:
                command = [APP, *args]
            done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=30)
            self.assertEqual(os.listdir(home), [], "the app wrote into HOME")
            return done

    def test_answers_and_refusals(self):
        cases = [
            # args, DISPLAY, status, text expected on stdout or stderr
            (["--version"], None, 0, f"olva {facts()['OLVA_VERSION']}\n"),
            (["--help"], None, 0, "Usage: olva [--tempo BPM] [--link | --no-link] [--jack-transport | --no-jack-transport]"),
            (["--help"], None, 0, "--tempo BPM           set the tempo, 30 to 300 BPM, and remember it"),
            (["--tempo", "97", "--help"], None, 0, "--no-jack-transport"),
            (["-h"], ":0", 0, "Options:"),
            (["--bogus"], None, 2, "olva: unknown argument '--bogus' (see olva --help)"),
            (["song.wav"], None, 2, "unknown argument 'song.wav'"),
            (["--tempo"], None, 2, "olva: --tempo needs a tempo from 30 to 300 BPM, for example --tempo 97"),
            (["--tempo", "fast"], None, 2, "olva: --tempo takes a tempo from 30 to 300 BPM, not 'fast'"),
            (["--tempo", "29.9"], None, 2, "not '29.9'"),
            (["--tempo", "301"], None, 2, "not '301'"),
            (["--tempo", "-120"], None, 2, "not '-120'"),
            (["--tempo=1e2"], None, 2, "not '1e2'"),
            (["--link", "--tempo", "nan"], None, 2, "not 'nan'"),
            (["--tempo", "97", "--no-link", "--jack-transport"], None, 1, "olva: no X11 display"),
            (["--tempo=300", "--link", "--no-jack-transport"], None, 1, "olva: no X11 display"),
            ([], None, 1, "olva: no X11 display (DISPLAY is not set)"),
            ([], display_without_a_server(), 1, "olva: cannot open the X11 display named by DISPLAY"),
            ([], "", 1, "olva: cannot open the X11 display"),
        ]
        for args, display, status, text in cases:
            with self.subTest(args=args, display=display):
                done = self.run_app(args, display)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(text, done.stdout if status == 0 else done.stderr)


if __name__ == "__main__":
    unittest.main()
