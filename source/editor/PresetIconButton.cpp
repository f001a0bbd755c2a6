#include "PresetIconButton.h"

#include "Palette.h"

namespace olva
{
namespace
{
    /** Any kind other than save or load is a delete button, in name and drawing alike. */
    PresetIconButton::IconKind knownKind (PresetIconButton::IconKind kind)
    {
        return kind == PresetIconButton::saveIcon || kind == PresetIconButton::loadIcon ? kind : PresetIconButton::deleteIcon;
    }

}

juce::String PresetIconButton::commandName (IconKind kind)
{
    switch (knownKind (kind))
    {
        case PresetIconButton::saveIcon: return "Preset speichern";
        case PresetIconButton::loadIcon: return "Preset laden";
        case PresetIconButton::deleteIcon: break;
    }

    return "Preset loeschen";
}

PresetIconButton::PresetIconButton (IconKind kind)
    : juce::Button (commandName (kind)),
      iconKind (knownKind (kind))
{
    setTooltip (commandName (kind));
}

void PresetIconButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    g.setColour (shouldDrawButtonAsDown          ? palette::iconPressed
                 : shouldDrawButtonAsHighlighted ? palette::iconHighlighted
                                                 : palette::iconAtRest);

    // The icon is drawn in a unit square mapped onto the button less 4 pixels on every side.
    constexpr float stroke = 1.6f;
    const auto w = (float) juce::jmax (0, getWidth() - 8);
    const auto h = (float) juce::jmax (0, getHeight() - 8);
    const auto x = [w] (float a) { return 4.0f + a * w; };
    const auto y = [h] (float b) { return 4.0f + b * h; };

    switch (iconKind)
    {
        case saveIcon:
            g.drawRoundedRectangle (4.0f, 4.0f, w, h, 2.0f, stroke);
            g.fillRect (juce::Rectangle<float> { x (0.28f), y (0.0f), 0.44f * w, 0.34f * h });
            g.fillRect (juce::Rectangle<float> { x (0.22f), 4.0f + h - 0.34f * h, 0.56f * w, 0.32f * h });
            break;

        case loadIcon:
            g.fillRect (juce::Rectangle<float> { x (0.0f), y (0.0f), 0.45f * w, 0.22f * h });
            g.drawRoundedRectangle (x (0.0f), y (0.16f), w, 0.82f * h, 2.0f, stroke);
            break;

        case deleteIcon:
        {
            g.drawLine (x (0.0f), y (0.2f), x (1.0f), y (0.2f), stroke);
            g.drawLine (x (0.34f), y (0.05f), x (0.66f), y (0.05f), stroke);
            g.drawLine (x (0.34f), y (0.05f), x (0.34f), y (0.2f), stroke);
            g.drawLine (x (0.66f), y (0.05f), x (0.66f), y (0.2f), stroke);

            juce::Path body;
            body.startNewSubPath (x (0.16f), y (0.28f));
            body.lineTo (x (0.24f), y (1.0f));
            body.lineTo (x (0.76f), y (1.0f));
            body.lineTo (x (0.84f), y (0.28f));
            g.strokePath (body, juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
            break;
        }
    }
}
}
