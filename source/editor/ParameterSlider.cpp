#include "ParameterSlider.h"

#include "Palette.h"

namespace olva
{
namespace
{
    constexpr int textBoxWidth = 58;
    constexpr int textBoxHeight = 20;

    /** The slider's look, set before the attachment gives it its range, its value, its text and its
    default, which an alt-click returns it to. */
    juce::Slider& styled (juce::Slider& slider, const NumberParameter& parameter)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, textBoxHeight);
        slider.setTextValueSuffix (parameter.getSuffix());
        slider.setNumDecimalPlacesToDisplay (0);
        slider.setColour (juce::Slider::trackColourId, palette::sliderTrack);
        slider.setColour (juce::Slider::backgroundColourId, palette::sliderBody);
        slider.setColour (juce::Slider::thumbColourId, palette::sliderBody);
        return slider;
    }
}

ParameterSlider::ParameterSlider (NumberParameter& parameter)
    : attachment (parameter, styled (*this, parameter))
{
}
}
