// The text of the turtle files that JUCE 7.0.5's build step writes, rewritten as hosts should read
// it (Turtle.h says what differs and why). Text alone, so that it can be tested apart from a build.

#pragma once

#include <juce_core/juce_core.h>

namespace olva::lv2
{
/** Each "rdf:value" of a parameter's scale points rewritten from a fraction of its range to the
    plain value the same item has, which is what the plug-in reads. */
juce::String withPlainScalePoints (const juce::String& turtle);

/** dsp.ttl as hosts should read it: filed as a delay, needing nothing (the block length is read
    however a host gives it, or not at all, and an instance has a URID map of its own for hosts
    that give none), with no empty mail address for its maintainer, its control sequences
    optional (the instance has its own for hosts that connect none), its scale points plain and
    the parameters' control ports (in turtle) after JUCE's ports. Empty when JUCE wrote something
    this does not know. */
juce::String dspAsHostsShouldReadIt (const juce::String& turtle, const juce::String& parameterPorts);

/** ui.ttl with the idle interface optional: hosts that call it because the editor offers it
    (Audacity 3.2) without listing it as a feature then show the editor instead of refusing it.
    Empty when JUCE wrote something this does not know. */
juce::String editorAsItIs (const juce::String& turtle);

/** The bundle's manifest without the presets that have no name: JUCE offers the one unnamed
    program as one, which hosts show as an empty line in their preset menus. */
juce::String withoutUnnamedPresets (const juce::String& manifest);
}
