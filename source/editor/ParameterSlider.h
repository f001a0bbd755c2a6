#pragma once

#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace olva
{
/** A horizontal slider attached to a number parameter: its value with the parameter's unit in a
    box at the right; an alt-click returns it to the parameter's default. */
class ParameterSlider : public juce::Slider
{
public:
    explicit ParameterSlider (NumberParameter& parameter);

private:
    juce::SliderParameterAttachment attachment;
};
}
