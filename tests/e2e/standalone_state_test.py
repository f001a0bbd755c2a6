"""The standalone app keeps the plug-in's state across runs: it saves the state
block into its settings file when its window is closed, and restores it at start-up."""

import sys
import time
import unittest
import xml.etree.ElementTree as ET

from olva_app import (App, PrivateHome, make_state_block, juce_base64_encode, parameters_of,
                      settings_value, state_in_settings, juce_base64_decode, parse_state_block)

APP = sys.argv.pop(1) if len(sys.argv) > 1 else None

DEFAULTS = {"mode": 1, "sync": 1, "time1": 500, "time2": 1000, "drywet": 50, "note1": 3, "subdiv1": 2,
            "pan1": -100, "fb1": 50, "note2": 2, "subdiv2": 0, "pan2": 100, "fb2": 50}


def run_and_close(home):
    app = App(APP, home)
    try:
        app.wait_for_window("olva")
        time.sleep(1.0)   # let the window settle as a user would see it
        app.click_close_button()
        return app.wait_for_exit()
    finally:
        app.kill()


class StandaloneState(unittest.TestCase):
    def test_base64_matches_the_wrappers_encoding(self):
        for data in [b"", b"\x00", b"VC2!\x05\x00\x00\x00hello\x00", bytes(range(256))]:
            self.assertEqual(juce_base64_decode(juce_base64_encode(data)), data)

    def test_state_is_saved_on_close_and_restored_at_start(self):
        with PrivateHome() as home:
            self.assertEqual(run_and_close(home), 0)

            settings = home.read_settings()
            state = state_in_settings(settings)
            self.assertEqual(parameters_of(state), DEFAULTS)
            self.assertEqual(state.get("currentPresetFile"), "")

            # Put a different state where the wrapper keeps it, as an earlier run would have.
            for param in state.iter("PARAM"):
                param.set("value", {"time1": "777.0", "mode": "0.0", "fb2": "12.0"}.get(param.get("id"), param.get("value")))
            state.set("currentPresetFile", "/somewhere/Slow.olva")
            settings_value(settings, "filterState").set("val", juce_base64_encode(make_state_block(state)))
            home.write_settings(settings)

            self.assertEqual(run_and_close(home), 0)

            restored = state_in_settings(home.read_settings())
            self.assertEqual(parameters_of(restored), dict(DEFAULTS, time1=777, mode=0, fb2=12))
            self.assertEqual(restored.get("currentPresetFile"), "/somewhere/Slow.olva")


if __name__ == "__main__":
    unittest.main()
