"""A PipeWire session of a test's own, as a desktop runs one: a private D-Bus session bus, the
pipewire daemon with a null sink as the only output, and wireplumber, all under a temporary
HOME and runtime folder, so that nothing of the machine's own sound server is seen or touched.

    with PipeWireSession(env) as session:
        session.render({"time1": 250}, "out.wav", input="in.wav")

render() starts a filter-chain process with Olva's configuration from docs/pipewire/ (its controls
replaced by the ones given), plays the input into its sink and records what reaches the output."""

import os
import re
import shutil
import subprocess
import tempfile
import time

from olva_app import stop_process

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "pipewire")
OUTPUT = "olva-test-output"

NULL_SINK = """context.objects = [
    {   factory = adapter
        args = {
            factory.name   = support.null-audio-sink
            node.name      = "%s"
            media.class    = Audio/Sink
            audio.position = [ FL FR ]
            audio.rate     = 48000
        }
    }
]
""" % OUTPUT


class PipeWireSession:
    def __init__(self, env):
        self.base_env, self.processes = env, []

    def __enter__(self):
        self.home = tempfile.mkdtemp(prefix="olva-pipewire-")
        config = os.path.join(self.home, ".config", "pipewire")
        runtime = os.path.join(self.home, "run")
        os.makedirs(os.path.join(config, "pipewire.conf.d"))
        os.makedirs(os.path.join(config, "filter-chain.conf.d"))
        os.makedirs(runtime, mode=0o700)
        with open(os.path.join(config, "pipewire.conf.d", "null-sink.conf"), "w") as f:
            f.write(NULL_SINK)
        shutil.copy(os.path.join(DOCS, "filter-chain.conf"), config)
        self.filter_chain_config = os.path.join(config, "filter-chain.conf.d", "olva.conf")
        self.env = dict(self.base_env, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_RUNTIME_DIR=runtime, DBUS_SESSION_BUS_ADDRESS=f"unix:path={runtime}/bus")
        for variable in ("PIPEWIRE_REMOTE", "PULSE_SERVER", "DISPLAY"):
            self.env.pop(variable, None)
        try:
            self.start(["dbus-daemon", "--session", "--nofork", f"--address=unix:path={runtime}/bus"])
            self.wait_for(lambda: os.path.exists(f"{runtime}/bus"), "no D-Bus session bus")
            self.start(["pipewire"])
            self.wait_for(lambda: OUTPUT in self.nodes(), "pipewire made no null sink")
            self.start(["wireplumber"])
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            stop_process(process)
        self.processes = []
        shutil.rmtree(self.home, ignore_errors=True)

    def start(self, command):
        process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def nodes(self):
        listed = subprocess.run(["pw-cli", "ls", "Node"], env=self.env, capture_output=True, text=True, timeout=20).stdout
        return set(re.findall(r'node\.name = "([^"]*)"', listed))

    def links(self):
        return subprocess.run(["pw-link", "-l"], env=self.env, capture_output=True, text=True, timeout=20).stdout

    @staticmethod
    def wait_for(condition, failure, timeout=30.0):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(failure)
            time.sleep(0.2)

    def render(self, controls, output, input):
        """Olva in a filter-chain with these controls: the input played into its sink, what comes
        out recorded from the null sink until the input has played out. Fails if the filter-chain
        process ends before that."""
        with open(os.path.join(DOCS, "olva.conf")) as f:
            olva = f.read()
        values = " ".join(f'"{symbol}" = {value}' for symbol, value in controls.items())
        with open(self.filter_chain_config, "w") as f:
            f.write(re.sub(r"control = \{[^}]*\}", f"control = {{ {values} }}", olva))

        filter_chain = self.start(["pipewire", "-c", "filter-chain.conf"])
        try:
            self.wait_for(lambda: f"effect_output.olva:output_FL\n  |-> {OUTPUT}:playback_FL" in self.links(),
                          "the filter-chain's output was not linked to the null sink")
            recorder = self.start(["pw-record", "--target", OUTPUT, "-P", "{ stream.capture.sink = true }",
                                   "--format", "f32", "--rate", "48000", "--channels", "2", output])
            time.sleep(1)
            subprocess.run(["pw-play", "--target", "effect_input.olva", input], env=self.env, check=True, timeout=120)
            time.sleep(0.5)
            recorder.send_signal(2)   # SIGINT: pw-record ends its file and exits
            recorder.wait(20)
            if filter_chain.poll() is not None:
                raise AssertionError(f"the filter-chain process ended with {filter_chain.returncode}")
        finally:
            stop_process(filter_chain)
