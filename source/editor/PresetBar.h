#pragma once

#include "PresetComboBox.h"
#include "PresetCommands.h"
#include "PresetIconButton.h"
#include "processor/PresetService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace olva
{
/** The preset bar of the window: the Save, Load and Delete buttons at the top right of the header,
    and below them the selector, which lists the preset folder and loads the preset chosen in it.
    It runs from the header's top right corner to the selector's place; what lies between them is
    the window's. The buttons run the commands (PresetCommands), which work through the preset
    service and refresh the bar. */
class PresetBar : public juce::Component
{
public:
    explicit PresetBar (PresetService& presets);

    /** The selector's width, at the bar's left edge. */
    static constexpr int selectorWidth = 200;

    /** The buttons in their cells at the top right, the selector at the bottom left. */
    void resized() override;

    /** Rescans the preset folder, newest file first, and selects the current preset, or the item
        that was selected. */
    void refresh();

    /** Selects the item of a file, or nothing when it is not listed. */
    void select (const juce::File& file);

    /** The file of the selected item, if one is selected. */
    std::optional<juce::File> selectedFile() const;

    /** Selects nothing, when the item selected is still the one of this file. */
    void deselect (const juce::File& file);

private:
    void loadSelected();

    PresetService& presets;
    PresetIconButton saveButton { PresetIconButton::saveIcon };
    PresetIconButton loadButton { PresetIconButton::loadIcon };
    PresetIconButton deleteButton { PresetIconButton::deleteIcon };
    PresetComboBox selector;
    juce::Array<juce::File> files;
    PresetCommands commands { presets, *this };

    friend struct EditorTestAccess;
};
}
