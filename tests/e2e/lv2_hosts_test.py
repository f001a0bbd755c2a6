"""The built LV2 bundle in the hosts Debian ships beside Ardour, driven as a musician drives them:

- the hosts that render a file or a stream through the control ports alone (lv2file, at its own
  block length and at one longer than any Olva chooses; lv2apply; ecasound; GStreamer's lv2
  element; ffmpeg's lv2 filter; PipeWire's filter-chain with the configuration in docs/pipewire/, in a PipeWire
  session of the test's own) play Olva's defaults, and settings given to its control ports by
  symbol, as olva-render does;
- Ardour 7 headless reopens a session with the settings it saved for Olva, and bounces them;
- jalv.gtk3, with Olva's window and with its generic controls, plays the parameters given on its
  command line as olva-render does, and ends when its window is closed;
- jalv, without a window, keeps running when the X server it was started under goes away;
- Audacity 3.2 registers Olva on its first start, applies it through its scripting pipe
  (mod-script-pipe, enabled in a private settings folder) exactly as olva-render does, and shows
  Olva's own window in its effect dialog; a setting made there is the one applied.

    lv2_hosts_test.py BUNDLE_FOLDER OLVA_RENDER JACK_PROBE HOST

HOST is the one host a run drives: lv2file, lv2apply, ecasound, gstreamer, ffmpeg, pipewire, ardour,
jalv or audacity (ctest has an entry for each).

Screenshots of Audacity's effect dialog go to $OLVA_TEST_ARTEFACTS (or the temporary folder)."""

import math
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from olva_facts import facts
from audacity import Audacity, on_alarm
from olva_app import JackServer, PrivateHome, ask_window_to_close, stop_process, xdotool
from pipewire_session import PipeWireSession

BUNDLES, RENDER, PROBE = (os.path.abspath(argument) for argument in sys.argv[1:4])
HOST = sys.argv[4]
del sys.argv[1:5]
HOSTS = ("lv2file", "lv2apply", "ecasound", "gstreamer", "ffmpeg", "pipewire", "ardour", "jalv", "audacity")
if HOST not in HOSTS:
    sys.exit(f"lv2_hosts_test.py: HOST is one of {', '.join(HOSTS)}, not {HOST!r}")

URI = facts()["OLVA_LV2_URI"]
ARDOUR_SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ardour")
PRIVATE_DISPLAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib", "private-display")
RATE = 48000


def write_float_wav(path, frames):
    """A 32-bit float stereo WAV of (left, right) pairs."""
    data = b"".join(struct.pack("<ff", left, right) for left, right in frames)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 3, 2, RATE,
                         RATE * 8, 8, 32, b"data", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def samples_of(path):
    """The format and the float samples of a WAV file, whatever chunks come before them."""
    with open(path, "rb") as f:
        data = f.read()
    position, fmt, samples = 12, None, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            samples = struct.unpack(f"<{len(body) // 4}f", body)
        position += 8 + size + (size & 1)
    return fmt, samples


class Lv2Hosts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="olva-lv2-hosts-")
        cls.env = dict(os.environ, LV2_PATH=f"{BUNDLES}:/usr/lib/lv2")
        # Impulses on both sides and a burst of noise: every tap and both channels are heard.
        noise = random.Random(1)
        # A second of silence after them, so that a host playing it live (PipeWire) plays the echoes
        # out while it still plays the input.
        frames = [(0.5 * math.sin(i * 0.05) if i < 4000 else (1.0 if i == 20000 else 0.0),
                   noise.uniform(-0.5, 0.5) if i < 3000 else (1.0 if i == 20001 else 0.0)) for i in range(2 * RATE)]
        cls.input = os.path.join(cls.work, "in.wav")
        write_float_wav(cls.input, frames)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def render(self, name, *settings, input=None):
        """olva-render's output for the input (the test input unless given), with the host's
        tempo and no tail."""
        output = os.path.join(self.work, name)
        command = [RENDER, "--no-tail", "--bpm", "120", "--quiet", "--force"]
        for setting in settings:
            command += ["--set", setting]
        subprocess.run(command + [input or self.input, output], check=True)
        return output

    def assertSameAudio(self, path, expected, what, tolerance=0.0, aligned=False):
        """The samples of path are expected's, within tolerance; aligned: the host recorded live,
        late or early by some frames, so the two are compared from their first sound for as long
        as both last (at least nine tenths of expected)."""
        got, want = samples_of(path)[1], samples_of(expected)[1]
        if aligned:
            start = lambda samples: next((i - i % 2 for i, value in enumerate(samples) if abs(value) > 1e-3), 0)
            shift = start(got) - start(want)
            got, want = (got[shift:], want) if shift >= 0 else (got, want[-shift:])
            length = min(len(got), len(want))
            self.assertGreater(length, 0.9 * len(samples_of(expected)[1]), f"{what}: too little recorded")
            got, want = got[:length], want[:length]
        self.assertEqual(len(got), len(want), f"{what}: the length")
        differing = [i for i, (a, b) in enumerate(zip(got, want)) if abs(a - b) > tolerance]
        self.assertEqual(differing[:5], [], f"{what}: {len(differing)} samples differ from olva-render's")

    def drives(self, host):
        """Skips the test unless this run drives the host."""
        if HOST != host:
            self.skipTest(f"this run drives {HOST}")

    def test_hosts_render_as_olva_render_does(self):
        """Each host, with Olva's defaults and with settings given to its control ports by symbol."""
        hosts = [
            ("lv2file", lambda controls, output: self.run_host(
                ["lv2file", *[word for symbol, value in controls.items() for word in ("-p", f"{symbol}:{value}")], "-i", self.input, "-o", output, URI])),
            ("lv2file, blocks longer than Olva's own", lambda controls, output: self.run_host(
                ["lv2file", "-b", "20000", *[word for symbol, value in controls.items() for word in ("-p", f"{symbol}:{value}")],
                 "-i", self.input, "-o", output, URI])),
            ("lv2apply", lambda controls, output: self.run_host(
                ["lv2apply", *[word for symbol, value in controls.items() for word in ("-c", symbol, str(value))],
                 "-i", self.input, "-o", output, URI])),
            # ecasound sets every control port it is not given to 0, "Enabled" among them.
            ("ecasound", lambda controls, output: self.run_host(
                ["ecasound", "-q", f"-f:f32_le,2,{RATE}", "-i", self.input, "-o", output,
                 "-elv2:" + ",".join([URI] + [str(controls.get(symbol, value)) for symbol, value in self.control_ports()])])),
            # GStreamer's lv2 element starts every toggled port off, "Enabled" and "Tempo-Sync" among them.
            ("GStreamer", lambda controls, output: self.run_host(
                ["gst-launch-1.0", "-q", "--gst-disable-segtrap", "filesrc", f"location={self.input}", "!", "wavparse", "!", "audioconvert", "!",
                 f"audio/x-raw,format=F32LE,channels=2,rate={RATE}", "!", "olva-audio-org-plugins-olva", "enabled=true",
                 *[f"{symbol}={value}" for symbol, value in dict({"sync": 1}, **controls).items()],
                 "!", "wavenc", "!", "filesink", f"location={output}"])),
            # A filter graph escapes the URI's colon twice, once for the graph and once for the option.
            ("ffmpeg", lambda controls, output: self.run_host(
                ["ffmpeg", "-v", "error", "-nostdin", "-i", self.input, "-af",
                 "lv2=p=" + URI.replace(":", "\\\\:") + (":c=" + "|".join(f"{k}={v}" for k, v in controls.items()) if controls else ""),
                 "-c:a", "pcm_f32le", output])),
            ("PipeWire's filter-chain", lambda controls, output: pipewire.render(controls, output, self.input)),
        ]
        hosts = [(name, render) for name, render in hosts if name.split(",")[0].split("'")[0].lower() == HOST]
        if not hosts:
            self.skipTest(f"{HOST} renders no file here")
        if HOST == "pipewire":
            with PipeWireSession(self.env) as pipewire:
                self.render_in_each_host(hosts)
        else:
            self.render_in_each_host(hosts)

    def render_in_each_host(self, hosts):
        for controls in ({}, {"sync": 0, "time1": 250, "subdiv1": 0, "mode": 0, "drywet": 80}):
            expected = self.render("expected.wav", *[f"{symbol}={value}" for symbol, value in controls.items()])
            for host, render in hosts:
                what = f"{host}, {'settings on the control ports' if controls else 'defaults'}"
                with self.subTest(what):
                    output = os.path.join(self.work, "host.wav")
                    if os.path.exists(output):
                        os.remove(output)
                    render(controls, output)
                    self.assertSameAudio(output, expected, what, tolerance=1e-6, aligned=host.startswith("PipeWire"))

    def run_host(self, command):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, f"{command[0]} ended with {result.returncode}: {result.stdout}{result.stderr}")

    def control_ports(self):
        """(symbol, default) of each control port, in the order of the ports, as lv2info lists them."""
        described = subprocess.run(["lv2info", URI], env=self.env, capture_output=True, text=True, check=True).stdout
        ports = []
        for port in re.split(r"\n\tPort \d+:\n", described)[1:]:
            if "#ControlPort" in port:
                default = re.search(r"Default:\s+(\S+)", port)
                ports.append((re.search(r"Symbol:\s+(\S+)", port)[1], default[1] if default else 0))
        return ports

    def test_jalv_plays_the_settings_it_was_given_and_closes(self):
        """jalv.gtk3 with Olva's window and with its generic controls (-g), the parameters given on
        its command line (by their property symbols): what it plays is olva-render's, and it ends
        when its window is closed as a window manager closes it."""
        self.drives("jalv")
        settings = {"sync": 0, "time1": 250, "subdiv1": 0, "mode": 0}
        jack = JackServer()
        try:
            if not jack.wait_until_running():
                self.skipTest("no JACK server could be started here")
            env = dict(self.env, JACK_DEFAULT_SERVER=jack.name, JACK_NO_START_SERVER="1")
            for ui, options in (("Olva's window", []), ("generic controls", ["-g"])):
                with self.subTest(ui):
                    host = subprocess.Popen(["jalv.gtk3", *options, "-n", "olva-jalv",
                                             *[word for symbol, value in settings.items() for word in ("-c", f"olva_{symbol}={value}")],
                                             URI], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    try:
                        window = self.window_of(host)
                        recording = os.path.join(self.work, "jalv.bin")
                        subprocess.run([PROBE, "olva-jalv", str(RATE), recording, "audio_"], env=env, check=True, timeout=60)
                        ask_window_to_close(window)
                        try:
                            self.assertEqual(host.wait(10), 0, f"jalv with {ui} ended badly when its window was closed")
                        except subprocess.TimeoutExpired:
                            self.fail(f"jalv with {ui} still ran 10 s after its window was closed")
                    finally:
                        stop_process(host)
                    played, impulses = self.probe_recording(recording)
                    self.assertSameAudio(played, self.render("jalv-expected.wav", *[f"{k}={v}" for k, v in settings.items()],
                                                             input=impulses), f"jalv with {ui}", tolerance=1e-6, aligned=True)
        finally:
            jack.stop()

    def window_of(self, process, timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and process.poll() is None:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)], capture_output=True, text=True).stdout.split()
            if found:
                time.sleep(1)   # the window maps before its contents are shown
                return found[0]
            time.sleep(0.2)
        self.fail(f"no window of {process.args[0]} (it {'ended with ' + str(process.returncode) if process.poll() is not None else 'runs'})")

    def probe_recording(self, path):
        """jack_probe's recording as a WAV file, and a WAV file of the impulses it played."""
        with open(path, "rb") as f:
            left, right, frames = map(int, f.readline().split())
            samples = struct.unpack(f"={2 * frames}f", f.read(8 * frames))
        played, impulses = os.path.join(self.work, "jalv-played.wav"), os.path.join(self.work, "jalv-impulses.wav")
        write_float_wav(played, zip(samples[0::2], samples[1::2]))
        write_float_wav(impulses, [(float(i == left), float(i == right)) for i in range(frames)])
        return played, impulses

    def test_ardour_reopens_a_session_with_the_settings_it_saved(self):
        """Ardour 7 headless (ardour7-lua, its Dummy backend): a session with Olva's LV2 set through
        the controls Ardour makes for LV2 parameters, saved, closed and reopened three times, at
        once and after waits; each time impulses bounced through Olva sound as olva-render's."""
        self.drives("ardour")
        settings = {"mode": 0, "sync": 0, "time1": 250, "time2": 375, "fb1": 30}
        impulses = os.path.join(self.work, "ardour-impulses.wav")
        write_float_wav(impulses, [(float(i in (0, RATE)), float(i in (100, RATE + 100))) for i in range(2 * RATE)])
        expected = self.render("ardour-expected.wav", *[f"{k}={v}" for k, v in settings.items()], input=impulses)
        with PrivateHome() as home:
            user_scripts = os.path.join(home.path, ".config", "ardour7", "scripts")
            os.makedirs(user_scripts)
            shutil.copy(os.path.join(ARDOUR_SCRIPTS, "olva_test_impulses.lua"), user_scripts)
            env = dict(home.env, LV2_PATH=self.env["LV2_PATH"], OLVA_LV2_URI=URI, OLVA_SETTINGS=" ".join(f"{k}={v}" for k, v in settings.items()))
            saved = os.path.join(home.path, "saved")
            self.run_ardour("make_session.lua", dict(env, SESSION_DIR=saved))
            for wait_ms in (0, 200, 400):
                with self.subTest(f"reopened, bounced after {wait_ms} ms"):
                    session = os.path.join(home.path, f"reopened-{wait_ms}")
                    shutil.copytree(saved, session)
                    said = self.run_ardour("reopen_and_bounce.lua", dict(env, SESSION_DIR=session, WAIT_US=str(wait_ms * 1000)))
                    left, right = (samples_of(line.split(" ", 1)[1])[1] for line in said.splitlines() if line.startswith("bounced "))
                    bounced = os.path.join(self.work, "ardour-bounced.wav")
                    write_float_wav(bounced, zip(left, right))
                    self.assertSameAudio(bounced, expected, f"Ardour, reopened and bounced after {wait_ms} ms", tolerance=1e-6)

    def run_ardour(self, script, env):
        result = subprocess.run(["ardour7-lua", os.path.join(ARDOUR_SCRIPTS, script)], env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=300)
        said = result.stdout + result.stderr
        self.assertNotIn("Error:", said, f"{script} in ardour7-lua")
        self.assertEqual(result.returncode, 0, f"{script} in ardour7-lua: {said}")
        return result.stdout

    def test_jalv_without_a_window_outlives_the_display(self):
        self.drives("jalv")
        jack = JackServer()
        try:
            if not jack.wait_until_running():
                self.skipTest("no JACK server could be started here")
            # A display of its own that ends, as a session does, when the command it runs (a sleep) ends.
            display = subprocess.Popen([PRIVATE_DISPLAY, "sh", "-c", 'echo "$$ $DISPLAY $XAUTHORITY"; exec sleep 600'],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            sleeper, name, authority = display.stdout.readline().decode().split()
            end_display = lambda: subprocess.run(["kill", sleeper], stderr=subprocess.DEVNULL)
            env = dict(self.env, DISPLAY=name, XAUTHORITY=authority, JACK_DEFAULT_SERVER=jack.name, JACK_NO_START_SERVER="1")
            # jalv's console reads commands from its input: an open pipe keeps it running.
            log = tempfile.TemporaryFile()
            host = subprocess.Popen(["jalv", "-n", "olva-test", URI], env=env, stdin=subprocess.PIPE,
                                    stdout=subprocess.DEVNULL, stderr=log)
            said = lambda: (log.seek(0), log.read().decode(errors="replace"))[1]
            try:
                time.sleep(3)
                self.assertIsNone(host.poll(), "jalv did not start")
                end_display()
                display.wait(10)
                time.sleep(2)
                if host.poll() is not None:
                    self.fail(f"jalv died with the display: {said()}")
            finally:
                host.kill()
                host.wait()
                host.stdin.close()
                log.close()
                if display.poll() is None:
                    end_display()
                display.wait(10)
                display.stdout.close()
        finally:
            jack.stop()


    @staticmethod
    def window_names():
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True, text=True).stdout.split()
        return {window: subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()
                for window in windows}

    def test_audacity_applies_olva_and_shows_its_window(self):
        self.drives("audacity")
        for pipe in (f"/tmp/audacity_script_pipe.to.{os.getuid()}", f"/tmp/audacity_script_pipe.from.{os.getuid()}"):
            if os.path.exists(pipe):
                self.skipTest("another Audacity's scripting pipe is open here")
        signal.signal(signal.SIGALRM, on_alarm)
        artefacts = os.environ.get("OLVA_TEST_ARTEFACTS") or tempfile.gettempdir()

        with PrivateHome() as home:
            audacity = Audacity(home, dict(home.env, LV2_PATH=self.env["LV2_PATH"]))
            try:
                # The first start finds the plug-ins and registers them; the scripting module
                # answers from the second.
                audacity.start()
                deadline = time.monotonic() + 60
                while "olva-audio.org" not in (audacity.plugin_registry if os.path.exists(
                        os.path.join(home.path, ".config", "audacity", "pluginregistry.cfg")) else ""):
                    self.assertLess(time.monotonic(), deadline, "Audacity registered no Olva")
                    time.sleep(0.5)
                time.sleep(2)
                audacity.stop()
                # Stopped from outside, Audacity would offer to recover the empty project.
                shutil.rmtree(os.path.join(home.path, "audacity-temp"))
                os.makedirs(os.path.join(home.path, "audacity-temp"))
                entry = audacity.plugin_registry.split("Path=" + URI)[1].split("[")[0]
                self.assertIn("Valid=1", entry, "Audacity found Olva incompatible")
                self.assertIn("Enabled=1", entry)

                audacity.start()
                audacity.connect()
                audacity.command(f"Import2: Filename={self.input}")
                audacity.command("SelectAll:")
                audacity.command("Olva:")
                exported = os.path.join(self.work, "audacity.wav")
                audacity.command(f"Export2: Filename={exported} NumChannels=2")
                self.assertSameAudio(exported, self.render("defaults.wav"), "Audacity, Olva's defaults")

                # The input afresh, then the effect's dialog from the Effect menu, Olva's entry found
                # there by its name among whatever other plug-ins the machine has.
                audacity.command("RemoveTracks:")
                audacity.command(f"Import2: Filename={self.input}")
                audacity.command("SelectAll:")
                keys = audacity.keys_to_effect("olva")
                project = xdotool("search", "--onlyvisible", "--name", "^in$").split()[0]
                xdotool("windowfocus", "--sync", project)   # there is no window manager to activate it
                xdotool("key", "--window", project, "alt+c")
                time.sleep(1)
                for key in keys:
                    xdotool("key", key)
                    time.sleep(0.2)
                xdotool("key", "Return")
                # The dialog is titled after the effect; Olva's window in it after the host.
                deadline, dialog, editor = time.monotonic() + 30, None, None
                while dialog is None or editor is None:
                    if time.monotonic() > deadline:
                        subprocess.run(["import", "-window", "root", os.path.join(artefacts, "audacity-no-olva-window.png")])
                        self.fail(f"no Olva window in Audacity's effect dialog among {self.window_names()}")
                    time.sleep(0.5)
                    names = self.window_names()
                    dialog = next((window for window, name in names.items() if name == "olva"), None)
                    editor = next((window for window, name in names.items() if name == "audacity"
                                   and "660x213" in xdotool("getwindowgeometry", window)), None)
                time.sleep(1)
                self.assertEqual(xdotool("getwindowgeometry", editor).split("Geometry: ")[1].strip(), "660x213")
                # Sync off, with the switch in Olva's window; then Apply, at the dialog's top right.
                xdotool("mousemove", "--window", editor, "182", "61", "click", "1")
                time.sleep(1)
                subprocess.run(["import", "-window", "root", os.path.join(artefacts, "olva-in-audacity.png")])
                width = int(xdotool("getwindowgeometry", dialog).split("Geometry: ")[1].split("x")[0])
                xdotool("mousemove", "--window", dialog, str(width - 49), "20", "click", "1")
                time.sleep(3)
                audacity.command(f"Export2: Filename={exported} NumChannels=2")
                self.assertSameAudio(exported, self.render("sync-off.wav", "sync=off"), "Audacity, Sync off in Olva's window")
            finally:
                audacity.stop()

if __name__ == "__main__":
    unittest.main()
