"""The standalone app's command line: --help and --version answer without a display, any other
argument is refused, and without a display the app says so and exits instead of crashing."""

import os
import subprocess
import sys
import tempfile
import unittest

from olva_facts import facts

APP = sys.argv.pop(1) if len(sys.argv) > 1 else None


def display_without_a_server():
    """A display name no X server on this machine answers to (no socket, no lock file)."""
    for number in range(77, 1000):
        if not any(os.path.exists(path) for path in (f"/tmp/.X11-unix/X{number}", f"/tmp/.X{number}-lock")):
            return f":{number}"
    raise unittest.SkipTest("every display number from 77 to 999 has an X server")


class AppCommandLine(unittest.TestCase):
    def run_app(self, args, display):
        with tempfile.TemporaryDirectory(prefix="olva-home-") as home:
            env = {k: v for k, v in os.environ.items() if k != "DISPLAY" and not k.startswith("XDG_")}
            env["HOME"] = home
            if display is not None:
                env["DISPLAY"] = display
            done = subprocess.run([APP, *args], env=env, capture_output=True, text=True, timeout=30)
            self.assertEqual(os.listdir(home), [], "the app wrote into HOME")
            return done

    def test_answers_and_refusals(self):
        cases = [
            # args, DISPLAY, status, text expected on stdout or stderr
            (["--version"], None, 0, f"olva {facts()['OLVA_VERSION']}\n"),
            (["--help"], None, 0, "Usage: olva [--help] [--version]"),
            (["-h"], ":0", 0, "Options:"),
            (["--bogus"], None, 2, "olva: unknown argument '--bogus' (see olva --help)"),
            (["song.wav"], None, 2, "unknown argument 'song.wav'"),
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
