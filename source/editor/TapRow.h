#pragma once

#include "Caption.h"
#include "ParameterBox.h"
#include "ParameterSlider.h"

namespace olva
{
/** One tap's row of the window, made from the tap's parameters: its number, the note box and the
    time slider in one place (only one shows), the subdivision box, pan between "L" and "R", and
    feedback. The window holds one for each tap; the row's controls are the window's children, so
    they paint and take the mouse as every other control does. */
class TapRow
{
public:
    TapRow (juce::AudioProcessorValueTreeState& state, const TapParameters& tap);

    /** Makes the row's controls children of the window. */
    void addTo (juce::Component& window);

    /** Lays the controls out in the row, left to right. */
    void layOut (juce::Rectangle<int> row);

    /** Shows the note box while "sync" is on, and the time slider while it is off. */
    void showSync (bool sync);

    Caption number;
    ParameterBox note;
    ParameterSlider time;
    ParameterBox subdivision;
    Caption panCaption, panLeft;
    ParameterSlider pan;
    Caption panRight, feedbackCaption;
    ParameterSlider feedback;
};
}
