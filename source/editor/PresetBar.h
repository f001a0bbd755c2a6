#pragma once

#include "PresetComboBox.h"
#include "PresetIconButton.h"
#include "processor/PresetService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace olva
{
/** The preset bar of the window: the selector, listing the preset folder, and the Save, Load and
    Delete buttons. It runs their commands through the processor's preset service. Its controls are
    the window's children, which its dialogs are shown over. */
class PresetBar
{
public:
    /** Makes the selector and the buttons children of the window. */
    PresetBar (PresetService& presets, juce::Component& window);

    /** Lays the three buttons out at the right end of the header. */
    void layOutButtons (juce::Rectangle<int> header);

    /** Lays the selector out in its place. */
    void layOutSelector (juce::Rectangle<int> area);

    /** Called after a preset was loaded into the processor. */
    std::function<void()> onLoaded;

    /** Rescans the preset folder, newest file first, and restores the selection. */
    void refresh();

    /** Makes file the current preset and selects its item, if it is listed. */
    void select (const juce::File& file);

    /** Loads the file of the selected item. */
    void loadSelected();

    /** The Save, Load and Delete commands, as the buttons run them. */
    void save();
    void load();
    void remove();

    /** What Save does with the file its chooser returns (an empty file when cancelled). */
    void saveChosenFile (juce::File chosen);

    /** What Load does with the file its chooser returns (an empty file when cancelled). */
    void loadChosenFile (const juce::File& chosen);

    PresetIconButton saveButton { PresetIconButton::saveIcon };
    PresetIconButton loadButton { PresetIconButton::loadIcon };
    PresetIconButton deleteButton { PresetIconButton::deleteIcon };
    PresetComboBox selector;

private:
    /** What Delete does with the answer to its question (1 for "Loeschen", 0 otherwise).
        It runs even when the bar that asked is gone. */
    static void deleteAnswered (juce::WeakReference<PresetBar> bar, const juce::File& file, int askedId, int result);

    bool restoreFromFile (const juce::File& file);
    void writePreset (const juce::File& file);
    void showDialog (const juce::String& title, juce::MessageBoxIconType icon, const juce::String& message, const juce::StringArray& buttons,
                     std::function<void (int)> callback = nullptr);

    PresetService& presets;
    juce::Component& window;
    juce::Array<juce::File> files;
    std::unique_ptr<juce::FileChooser> chooser;

    friend struct EditorTestAccess;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBar)
};
}
