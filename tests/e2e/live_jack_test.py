"""Live audio through the standalone app, as a musician would run it: on a real
audio server (JACK, with its dummy driver, under a private server name), with a
test client that plays impulses into the app and records what comes out.

    live_jack_test.py APP JACK_PROBE

Exits 77 (skipped) only when no JACK server can be started at all."""

import array
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

from olva_app import App, JackServer, PrivateHome, settings_for_jack, state_in_settings, SAMPLE_RATE, PERIOD

APP, PROBE = sys.argv[1], sys.argv[2]
del sys.argv[1:3]

RECORD_FRAMES = 5 * SAMPLE_RATE
NOISE_FLOOR = 1.0e-4


def read_recording(path):
    with open(path, "rb") as f:
        left_at, right_at, frames = (int(v) for v in f.readline().split())
        samples = array.array("f")
        samples.frombytes(f.read())
    assert len(samples) == 2 * frames
    return left_at, right_at, samples[0::2], samples[1::2]


class LiveAudio(unittest.TestCase):
    def test_impulses_come_back_where_the_delay_puts_them(self):
        server = JackServer()
        if not server.wait_until_running():
            server.stop()
            print("SKIPPED: no JACK server could be started here", file=sys.stderr)
            sys.exit(77)

        work = tempfile.mkdtemp(prefix="olva-live-")
        try:
            with PrivateHome() as home:
                home.env["JACK_DEFAULT_SERVER"] = server.name
                home.write_settings(settings_for_jack())

                app = App(APP, home)
                try:
                    app.wait_for_window("olva")
                    recording = os.path.join(work, "recording.raw")
                    probe = subprocess.run([PROBE, "olva", str(RECORD_FRAMES), recording], env=home.env,
                                           capture_output=True, text=True, timeout=60)
                    self.assertEqual(probe.returncode, 0, probe.stderr)
                    self.check_recording(*read_recording(recording))

                    # The audio server goes away while the app runs: the app stays up...
                    server.stop()
                    time.sleep(2.0)
                    self.assertIsNone(app.process.poll(), "the app died with the audio server")

                    # ...and closes normally, leaving valid settings behind.
                    self.assertEqual(app.close(), 0)
                    state_in_settings(home.read_settings())
                finally:
                    app.kill()
        finally:
            server.stop()
            shutil.rmtree(work, ignore_errors=True)

    def check_recording(self, left_at, right_at, left, right):
        # The server's round trip (the probe's output, through the app, back into the probe)
        # is measured from the dry left impulse itself and taken out of every position below.
        dry = next((i for i, v in enumerate(left) if abs(v) > 0.25), None)
        self.assertIsNotNone(dry, "the dry impulse never came back")
        latency = dry - left_at
        self.assertGreaterEqual(latency, 0)
        self.assertLess(latency, 4 * PERIOD)

        # Defaults at 48 kHz and 120 BPM: tap 1 is "1/8" "Triplet" = 8000 samples on the left,
        # tap 2 "1/4" = 24000 on the right, each repeat at half the one before, 50 % wet.
        def series(start, spacing):
            events, height, k = {start: 0.5}, 0.5, 1
            while height > NOISE_FLOOR and start + k * spacing < RECORD_FRAMES:
                events[start + k * spacing] = height
                height *= 0.5
                k += 1
            return events

        expected_left = series(left_at + latency, 8000)
        expected_right = series(right_at + latency, 24000)

        self.assertAlmostEqual(left[dry + 8000], 0.5, delta=1.0e-6)
        self.assertAlmostEqual(left[dry + 16000], 0.25, delta=1.0e-6)
        self.assertAlmostEqual(right[right_at + latency], 0.5, delta=1.0e-6)
        self.assertAlmostEqual(right[right_at + latency + 24000], 0.5, delta=1.0e-6)
        for side, signal, expected in (("left", left, expected_left), ("right", right, expected_right)):
            for position, height in expected.items():
                self.assertAlmostEqual(signal[position], height, delta=1.0e-6, msg=f"{side} at {position}")
            stray = [(i, v) for i, v in enumerate(signal) if abs(v) > NOISE_FLOOR and i not in expected]
            self.assertEqual(stray, [], f"{side}: sound where none belongs (dry at {dry}, latency {latency})")


if __name__ == "__main__":
    unittest.main()
