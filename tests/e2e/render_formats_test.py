"""olva-render as a sound tool: it reads the files musicians hand over (WAV, AIFF, FLAC, Ogg Vorbis,
Opus, MP3; made here by ffmpeg), writes each of them by extension or --type, and takes standard
input and output as "-", as sox and ffmpeg do.

    render_formats_test.py OLVA_RENDER"""

import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

RENDER = sys.argv.pop(1)
RATE = 48000

# Each format: the ffmpeg arguments that make it, and the codec ffprobe names in what Olva writes.
FORMATS = {
    "wav": (["-c:a", "pcm_s24le"], "pcm_s24le"),
    "aiff": (["-c:a", "pcm_s24be"], "pcm_s24be"),
    "flac": (["-c:a", "flac"], "flac"),
    "ogg": (["-c:a", "libvorbis"], "vorbis"),
    "opus": (["-c:a", "libopus"], "opus"),
    "mp3": (["-c:a", "libmp3lame"], "mp3"),
}


def probe(path_or_bytes):
    """The codec, channels, rate and duration ffprobe finds, in a file or in bytes."""
    args = ["ffprobe", "-v", "error", "-show_entries", "stream=codec_name,channels,sample_rate:format=duration", "-of", "json"]
    if isinstance(path_or_bytes, bytes):
        with tempfile.NamedTemporaryFile() as f:   # kept, so that ffprobe can seek in it for the duration
            f.write(path_or_bytes)
            f.flush()
            done = subprocess.run(args + [f.name], capture_output=True, check=True)
    else:
        done = subprocess.run(args + [path_or_bytes], capture_output=True, check=True)
    found = json.loads(done.stdout)
    stream = found["streams"][0]
    return stream["codec_name"], int(stream["channels"]), int(stream["sample_rate"]), float(found["format"]["duration"])


class RenderFormats(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="olva-render-formats-")
        cls.sine = os.path.join(cls.work, "sine.wav")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate={RATE}:duration=2",
                        "-ac", "2", "-c:a", "pcm_s16le", cls.sine], check=True)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["rm", "-rf", cls.work])

    def render(self, *args, **kwargs):
        return subprocess.run([RENDER, "--quiet", "--tail", "1", *args], capture_output=True, timeout=120, **kwargs)

    def test_reads_every_format_musicians_hand_over(self):
        for name, (encode, _) in FORMATS.items():
            with self.subTest(name):
                given = os.path.join(self.work, f"given.{name}")
                subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", self.sine, *encode, given], check=True)
                out = os.path.join(self.work, f"from-{name}.wav")
                done = self.render(given, out)
                self.assertEqual(done.returncode, 0, done.stderr)
                codec, channels, rate, duration = probe(out)
                self.assertEqual((channels, rate), (2, RATE))
                self.assertAlmostEqual(duration, 3.0, delta=0.1)   # the input and a tail of 1 s

    def test_writes_every_format_by_extension_and_by_type(self):
        for name, (_, codec) in FORMATS.items():
            with self.subTest(name):
                by_extension = os.path.join(self.work, f"out.{name}")
                done = self.render(self.sine, by_extension, *(["--bits", "24"] if name in ("wav", "aiff", "flac") else []))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(probe(by_extension)[0], codec)
                self.assertAlmostEqual(probe(by_extension)[3], 3.0, delta=0.1)

                by_type = os.path.join(self.work, f"typed-{name}.audio")
                done = self.render("--type", name, self.sine, by_type, *(["--bits", "24"] if name in ("wav", "aiff", "flac") else []))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(probe(by_type)[0], codec)

        smaller = os.path.join(self.work, "small.ogg")
        larger = os.path.join(self.work, "large.ogg")
        for path, quality in ((smaller, "0"), (larger, "10")):
            done = self.render("--quality", quality, self.sine, path)
            self.assertEqual(done.returncode, 0, done.stderr)
        self.assertLess(os.path.getsize(smaller), os.path.getsize(larger))

    def test_the_same_render_is_the_same_file_at_any_time(self):
        # libsndfile writes the time of writing into a float WAV or AIFF (its PEAK chunk) unless told not to.
        def renders(tag):
            made = {}
            for extension, bits in (("wav", "32"), ("aiff", "32"), ("wav", "24"), ("flac", "16")):
                out = os.path.join(self.work, f"again-{tag}-{bits}.{extension}")
                done = self.render("--bits", bits, self.sine, out)
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(out, "rb") as f:
                    made[(extension, bits)] = f.read()
            return made

        first = renders("first")
        time.sleep(1.1)
        for kind, data in renders("second").items():
            with self.subTest(kind):
                self.assertEqual(data, first[kind])

    def test_standard_input_and_output(self):
        wav = subprocess.run(["ffmpeg", "-v", "error", "-i", self.sine, "-f", "wav", "-"], capture_output=True, check=True).stdout

        # ffmpeg … | olva-render - out.flac
        out = os.path.join(self.work, "piped.flac")
        done = self.render("-", out, input=wav)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(probe(out)[0], "flac")

        # olva-render in.wav - (WAV), and --type for another format, with nothing else on standard output
        for args, codec in ((["--bits", "16"], "pcm_s16le"), (["--type", "flac"], "flac")):
            done = self.render(*args, self.sine, "-")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(probe(done.stdout)[0], codec)
            self.assertAlmostEqual(probe(done.stdout)[3], 3.0, delta=0.1)

        # Standard input that holds no audio is refused as a file would be.
        done = self.render("-", out, "--force", input=b"no audio here")
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"cannot read standard input: not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file", done.stderr)


if __name__ == "__main__":
    unittest.main()
