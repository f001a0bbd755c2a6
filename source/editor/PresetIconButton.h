#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace olva
{
/** A small square button of the preset bar, drawn as a vector icon: a floppy
    disk to save, a folder to load, a waste bin to delete. Its German command
    name is both its name and its tooltip. */
class PresetIconButton : public juce::Button
{
public:
    enum IconKind
    {
        saveIcon = 0,
        loadIcon = 1,
        deleteIcon = 2
    };

    explicit PresetIconButton (IconKind kind);

    /** The German name of a button's command, which its dialogs also bear as their title. */
    static juce::String commandName (IconKind kind);

    IconKind getIconKind() const noexcept { return iconKind; }

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    IconKind iconKind;
};
}
