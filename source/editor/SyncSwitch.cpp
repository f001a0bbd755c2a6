#include "SyncSwitch.h"

#include "Fonts.h"
#include "Palette.h"

namespace olva
{
SyncSwitch::SyncSwitch()
{
    setClickingTogglesState (true);
}

// Hover and press leave the look unchanged: the switch shows only its state.
void SyncSwitch::paintButton (juce::Graphics& g, bool, bool)
{
    const auto on = getToggleState();
    const auto w = (float) juce::jmax (0, getWidth());
    const auto h = (float) juce::jmax (0, getHeight() - 8);
    const juce::Rectangle<float> pill { 0.0f, 4.0f, w, h };
    const auto cornerSize = h * 0.5f;

    g.setColour (on ? palette::switchOnFill : palette::switchOffFill);
    g.fillRoundedRectangle (pill, cornerSize);
    g.setColour (on ? palette::switchOnLine : palette::switchOffLine);
    g.drawRoundedRectangle (pill, cornerSize, 1.0f);

    g.setFont (boldFont (h * 0.55f));
    g.setColour (palette::switchText);
    g.drawText (on ? "ON" : "OFF", juce::Rectangle<float> { 0.0f, 3.0f, w, h }, juce::Justification::centred, true);

    // The knob is drawn last, over the part of the word beneath it; it hangs from the pill's top edge.
    const auto d = h * 0.95f;
    g.setColour (palette::switchKnob);
    g.fillEllipse (on ? w - d : 0.0f, 4.0f, d, d);
}
}
