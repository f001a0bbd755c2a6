#pragma once

#include "processor/PresetService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace olva
{
class PresetBar;

/** The preset bar's commands, through the preset service: Save and Load with their file choosers,
    Delete with its question, and the dialogs they show over the window ("Ersetzen?", "wirklich
    loeschen?"). Each refreshes the bar when it has changed what it lists. */
class PresetCommands
{
public:
    PresetCommands (PresetService& presets, PresetBar& bar);

    /** The three commands, as the buttons run them. */
    void save();
    void load();
    void remove();

    /** Loads a preset file; false when it could not be read. */
    bool loadFile (const juce::File& file);

    /** What Save does with the file its chooser returns (an empty file when cancelled). */
    void saveChosenFile (juce::File chosen);

    /** What Load does with the file its chooser returns (an empty file when cancelled). */
    void loadChosenFile (const juce::File& chosen);

private:
    /** What Delete does with the answer to its question (1 for "Loeschen", 0 otherwise). It runs
        even when the commands that asked are gone: the file is deleted all the same. */
    static void deleteAnswered (juce::WeakReference<PresetCommands> commands, const juce::File& file, int result);

    void writePreset (const juce::File& file);
    void showDialog (const juce::String& title, juce::MessageBoxIconType icon, const juce::String& message, const juce::StringArray& buttons,
                     std::function<void (int)> callback = nullptr);

    PresetService& presets;
    PresetBar& bar;
    std::unique_ptr<juce::FileChooser> chooser;

    friend struct EditorTestAccess;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetCommands)
};
}
