#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olva
{
/** A fixed text of the window, in its place and colour: "Feedback", "Pan", the tap's number. */
class Caption : public juce::Label
{
public:
    Caption (const juce::String& text, juce::Justification placement, juce::Colour colour)
    {
        setText (text, juce::dontSendNotification);
        setJustificationType (placement);
        setColour (textColourId, colour);
    }
};
}
