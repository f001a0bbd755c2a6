#pragma once

#include <juce_graphics/juce_graphics.h>

namespace olva
{
/** The default sans-serif typeface in its "Bold" style at the given height.

    This is the one place that stands in for juce::FontOptions (height).withStyle ("Bold"),
    which JUCE 7 does not have: a JUCE 7 Font built from a height and the bold flag
    selects the same typeface and style. */
inline juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}
}
