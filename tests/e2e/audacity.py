"""Audacity 3.2 driven as a musician drives it, for the LV2 hosts' test: in a private settings folder,
with its scripting pipe (mod-script-pipe) enabled, its commands sent through that pipe, and its
Effect menu walked with keys to an effect found by name among whatever other plug-ins it lists."""

import json
import os
import re
import signal
import subprocess
import time

from olva_app import PrivateHome, stop_process


class Audacity:
    """Audacity in a private settings folder with its scripting pipe enabled."""

    def __init__(self, home: PrivateHome, env):
        self.home, self.env = home, env
        self.to_pipe = f"/tmp/audacity_script_pipe.to.{os.getuid()}"
        self.from_pipe = f"/tmp/audacity_script_pipe.from.{os.getuid()}"
        config = os.path.join(home.path, ".config", "audacity")
        os.makedirs(config)
        os.makedirs(os.path.join(home.path, "audacity-temp"))
        module = "/usr/lib/audacity/modules/mod-script-pipe.so"
        stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(os.stat(module).st_mtime))
        # A settings file of this version (or Audacity starts from its defaults), with the module
        # known as it is on disk (or Audacity holds it back as new), and no splash screen.
        with open(os.path.join(config, "audacity.cfg"), "w") as f:
            f.write(f"PrefsVersion=1.1.1r1\n[Version]\nMajor=3\nMinor=2\nMicro=4\n"
                    f"[Module]\nmod-script-pipe=1\n[ModulePath]\nmod-script-pipe={module}\n"
                    f"[ModuleDateTime]\nmod-script-pipe={stamp}\n[GUI]\nShowSplashScreen=0\n"
                    f"[Directories]\nTempDir={home.path}/audacity-temp\n"
                    # WAV exports as 32-bit float, so that they can be compared sample for sample.
                    f"[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=6\n")
        self.process = None

    @property
    def plugin_registry(self):
        with open(os.path.join(self.home.path, ".config", "audacity", "pluginregistry.cfg")) as f:
            return f.read()

    def start(self):
        self.process = subprocess.Popen(["audacity"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        for stream in ("commands", "answers"):
            if getattr(self, stream, None):
                getattr(self, stream).close()
                setattr(self, stream, None)
        if self.process:
            stop_process(self.process, timeout=20)
        for pipe in (self.to_pipe, self.from_pipe):
            if os.path.exists(pipe):
                os.remove(pipe)

    def connect(self, timeout=60.0):
        deadline = time.monotonic() + timeout
        while not (os.path.exists(self.to_pipe) and os.path.exists(self.from_pipe)):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("Audacity opened no scripting pipe")
            time.sleep(0.2)
        # The pipes come before Audacity can run commands: its window says when it can.
        while not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Audacity$"], capture_output=True).stdout:
            if time.monotonic() > deadline:
                raise AssertionError("Audacity showed no window")
            time.sleep(0.2)
        time.sleep(2)
        # Opening a pipe waits for Audacity's end of it; an alarm turns a hang into a failure.
        signal.alarm(int(timeout))
        self.commands = open(self.to_pipe, "w")
        self.answers = open(self.from_pipe, "r")
        signal.alarm(0)

    def keys_to_effect(self, name):
        """The keys that select the named effect in the Effect menu, once it is open."""
        answer = self.command("GetInfo: Type=Menus Format=JSON").split("BatchCommand finished")[0]
        # Audacity writes a backslash in a label as it is, which JSON takes for an escape.
        listed = json.loads(re.sub(r'\\(?![\\"/bfnrtu])', r"\\\\", answer))
        start = next(i for i, item in enumerate(listed) if item["depth"] == 0 and item["label"] == "Effect")
        end = next((i for i in range(start + 1, len(listed)) if listed[i]["depth"] == 0), len(listed))
        return keys_from_the_menu_end(listed[start:end], name)

    def command(self, text, timeout=120):
        signal.alarm(timeout)
        try:
            self.commands.write(text + "\n")
            self.commands.flush()
            lines = []
            while True:
                line = self.answers.readline()
                if line == "\n" and lines:
                    break
                if line:
                    lines.append(line)
        finally:
            signal.alarm(0)
        answer = "".join(lines)
        if "BatchCommand finished: OK" not in answer:
            raise AssertionError(f"Audacity answered {text!r} with {answer!r}")
        return answer


def keys_from_the_menu_end(menu, name):
    """The keys that select the item whose label starts with name in a menu listed as Audacity's
    GetInfo lists it (depth, label and flags of each item, depth 0 the menu itself, separators
    "----", flag 1 a submenu),
    once the menu is open with nothing selected: from the menu's end upwards, where the plug-ins
    are and every item can be chosen, then into each submenu on the way from its top."""
    found = next((i for i, item in enumerate(menu) if item["label"].lower().startswith(name.lower()) and not item["flags"] & 1), None)
    if found is None:
        raise AssertionError(f"no {name!r} in the menu: {[item['label'] for item in menu]}")
    path = [found]
    for depth in range(menu[found]["depth"] - 1, 0, -1):
        path.insert(0, max(i for i in range(path[0]) if menu[i]["depth"] == depth))
    keys = []
    for level, index in enumerate(path):
        depth = menu[index]["depth"]
        parent = max(i for i in range(index) if menu[i]["depth"] < depth)
        end = next((i for i in range(index + 1, len(menu)) if menu[i]["depth"] < depth), len(menu))
        siblings = [i for i in range(parent + 1, end) if menu[i]["depth"] == depth and menu[i]["label"] != "----"]
        if level == 0:
            keys += ["Up"] * (len(siblings) - siblings.index(index))
        else:
            keys += ["Right"] + ["Down"] * siblings.index(index)
    return keys


def on_alarm(*_):
    raise TimeoutError("Audacity did not answer in time")
