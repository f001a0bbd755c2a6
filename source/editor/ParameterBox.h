#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace olva
{
/** A combo box attached to a choice parameter. Its items are the parameter's own choices, so
    item i + 1 is choice index i. */
class ParameterBox : public juce::ComboBox
{
public:
    explicit ParameterBox (juce::AudioParameterChoice& parameter)
        : attachment (parameter, withItems (*this, parameter))
    {
    }

private:
    static juce::ComboBox& withItems (juce::ComboBox& box, const juce::AudioParameterChoice& parameter)
    {
        box.addItemList (parameter.choices, 1);
        return box;
    }

    juce::ComboBoxParameterAttachment attachment;
};
}
