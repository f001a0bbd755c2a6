"""olva-render as a process: every way it is asked to stop ends it promptly, removes its temporary
file and leaves OUTPUT as it was; a reader that closes its pipe does not fail a finished render."""

import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

RENDER = sys.argv.pop(1) if len(sys.argv) > 1 else None


def write_silent_wav(path, seconds, rate=48000):
    data = bytes(4 * rate * seconds)
    fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


class RenderSignals(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="olva-render-signals-")
        self.dir = self.folder.name
        self.input = os.path.join(self.dir, "in.wav")
        write_silent_wav(self.input, 20)

    def tearDown(self):
        self.folder.cleanup()

    def start(self, *args):
        # Blocks of one frame make the render slow enough to be caught in the middle.
        return subprocess.Popen([RENDER, "--block", "1", *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def wait_for_temporary(self, process):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and process.poll() is None:
            if any(name.startswith(".") for name in os.listdir(self.dir)):
                return
            time.sleep(0.02)
        self.fail("olva-render never started writing")

    def test_each_stop_signal_removes_the_temporary_file(self):
        old = os.path.join(self.dir, "old.wav")
        for signum, status in [(signal.SIGINT, 130), (signal.SIGTERM, 130), (signal.SIGHUP, 128 + signal.SIGHUP),
                               (signal.SIGQUIT, 128 + signal.SIGQUIT)]:
            with self.subTest(signal=signum.name):
                with open(old, "wb") as f:
                    f.write(b"the old file")
                process = self.start("--force", self.input, old)
                self.wait_for_temporary(process)
                sent = time.monotonic()
                process.send_signal(signum)
                self.assertEqual(process.wait(5), status, process.stderr.read())
                self.assertLess(time.monotonic() - sent, 1.0)
                process.stderr.close()
                self.assertEqual(sorted(os.listdir(self.dir)), ["in.wav", "old.wav"])
                with open(old, "rb") as f:
                    self.assertEqual(f.read(), b"the old file")

    def test_a_closed_stdout_does_not_fail_a_finished_render(self):
        output = os.path.join(self.dir, "out.wav")
        reader = subprocess.Popen(["true"], stdin=subprocess.PIPE)
        reader.wait()
        status = subprocess.run([RENDER, "--no-tail", self.input, output], stdout=reader.stdin, stderr=subprocess.DEVNULL).returncode
        reader.stdin.close()
        self.assertEqual(status, 0)
        reference = os.path.join(self.dir, "reference.wav")
        subprocess.run([RENDER, "--no-tail", "--quiet", self.input, reference], check=True)
        with open(output, "rb") as a, open(reference, "rb") as b:
            self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    unittest.main()
