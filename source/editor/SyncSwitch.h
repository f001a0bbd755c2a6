#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olva
{
/** The tempo-sync toggle: a pill with a round knob at the right end when on,
    at the left end when off, and the word "ON" or "OFF" across it. */
class SyncSwitch : public juce::ToggleButton
{
public:
    SyncSwitch();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
}
