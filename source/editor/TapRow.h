#pragma once

#include "Caption.h"
#include "ParameterBox.h"
#include "ParameterSlider.h"

namespace olva
{
/** One tap's row of the window, made from the tap's parameters: its number, the note box and the
    time slider in one place (the note box while "sync" is on, the time slider while it is off),
    the subdivision box, pan between "L" and "R", and feedback. */
class TapRow : public juce::Component
{
public:
    TapRow (const TapParameters& tap, juce::AudioParameterBool& sync);

    /** Lays the controls out in the row, left to right. */
    void resized() override;

private:
    void showSync (bool sync);

    Caption number;
    ParameterBox note;
    ParameterSlider time;
    ParameterBox subdivision;
    Caption panCaption, panLeft;
    ParameterSlider pan;
    Caption panRight, feedbackCaption;
    ParameterSlider feedback;

    // Swaps the note box and the time slider as "sync" changes: at once on the message thread,
    // with the next message when a host changes it from another.
    juce::ParameterAttachment syncFollower;

    friend struct EditorTestAccess;
};
}
