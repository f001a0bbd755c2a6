// The turtle files as hosts should read them. JUCE 7.0.5's build step has the plug-in write its
// dsp.ttl, ui.ttl and manifest.ttl; as that version writes them:
// - each choice parameter has plain bounds (0 to the last index) but scale points with fractions
//   of the range (0, 0.2, 0.4 ...), while a host's value is read as a plain index, so a host's
//   menu chose the wrong item: the scale points are made plain;
// - the plug-in is filed under no class, the URID map, the options and the bounded block length
//   are listed as required (Plugin.cpp and BlockLength.h cope without them), the control
//   sequences are not optional (Instance.h has its own for hosts that connect none), the
//   maintainer has an empty mail address, and the editor requires the idle interface (Audacity
//   calls it but does not list it, so it showed no editor): the files say what the plug-in is and
//   needs;
// - the one unnamed program is offered as a preset with an empty name: it is left out;
// - the parameters' control ports (ParameterPorts.h) are described after JUCE's ports.
// This runs at build time only, in the process JUCE's build step starts; the rewriting itself is
// text, in TurtleText.h.

#pragma once

#include <lv2/core/lv2.h>

namespace olva::lv2
{
/** JUCE's private extension through which its build step has the plug-in write its turtle
    files, with the files rewritten after JUCE has written them; nullptr where JUCE offers none. */
const void* turtleRecall();

/** The URI under which a host's build step asks for turtleRecall(). */
constexpr auto turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";
}
