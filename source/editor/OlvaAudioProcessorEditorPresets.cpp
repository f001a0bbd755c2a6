// The editor's preset bar: the selector's list, and the Save, Load and Delete commands. A preset
// file is exactly one state block; reading, writing and listing them is PresetFile's.

#include "OlvaAudioProcessorEditor.h"
#include "PresetIconButton.h"
#include "presets/PresetFile.h"
#include "presets/PresetLibrary.h"

namespace
{
const juce::String presetExtension { PresetFile::extension };
const juce::String presetPattern { "*." + presetExtension };
const auto saveTitle = PresetIconButton::commandName (PresetIconButton::saveIcon);
const auto loadTitle = PresetIconButton::commandName (PresetIconButton::loadIcon);
const auto deleteTitle = PresetIconButton::commandName (PresetIconButton::deleteIcon);

juce::String quoted (const juce::String& name)
{
    return "\"" + name + "\"";
}

/** The selector numbers its items from 1, as 0 means nothing is selected: the item of
    presetFiles[i] is i + 1. */
int itemIdOf (int index)
{
    return index + 1;
}

int indexOfItem (int itemId)
{
    return itemId - 1;
}
}

void OlvaAudioProcessorEditor::wirePresetButtons()
{
    savePresetButton.onClick = [this] { savePreset(); };
    loadPresetButton.onClick = [this] { loadPreset(); };
    deletePresetButton.onClick = [this] { deletePreset(); };
}

void OlvaAudioProcessorEditor::wirePresetSelector()
{
    presetBox.setTextWhenNothingSelected ("Preset");
    presetBox.onBeforePopup = [this] { refreshPresetList(); };
    presetBox.onChange = [this] { loadSelectedPreset(); };
    addAndMakeVisible (presetBox);
}

//==============================================================================
void OlvaAudioProcessorEditor::refreshPresetList()
{
    const auto folder = getPresetFolder();

    presetFiles = PresetFile::list (folder);

    const auto selectedId = presetBox.getSelectedId();
    presetBox.clear (juce::dontSendNotification);

    for (int i = 0; i < presetFiles.size(); ++i)
        presetBox.addItem (presetFiles.getReference (i).getFileNameWithoutExtension(), itemIdOf (i));

    if (audioProcessor.currentPresetFile.isNotEmpty())
        selectPresetFile (juce::File (audioProcessor.currentPresetFile));
    else if (selectedId > 0 && selectedId <= presetFiles.size())
        presetBox.setSelectedId (selectedId, juce::dontSendNotification);
}

void OlvaAudioProcessorEditor::selectPresetFile (const juce::File& file)
{
    audioProcessor.currentPresetFile = file.getFullPathName();

    const auto index = presetFiles.indexOf (file);
    presetBox.setSelectedId (index >= 0 ? itemIdOf (index) : 0, juce::dontSendNotification);
}

bool OlvaAudioProcessorEditor::restoreFromFile (const juce::File& file)
{
    const auto block = PresetFile::read (file);

    if (! block)
        return false;

    // A file that holds no state block changes no parameter, yet still counts as loaded.
    audioProcessor.setStateInformation (block->getData(), (int) block->getSize());
    audioProcessor.updateHostDisplay();
    updateSyncVisibility();
    return true;
}

void OlvaAudioProcessorEditor::loadSelectedPreset()
{
    const auto id = presetBox.getSelectedId();

    if (id < 1 || id > presetFiles.size())
        return;

    const auto file = presetFiles[indexOfItem (id)];

    if (restoreFromFile (file))
        selectPresetFile (file);
}

//==============================================================================
void OlvaAudioProcessorEditor::savePreset()
{
    presetChooser = std::make_unique<juce::FileChooser> (saveTitle, getPresetFolder().getChildFile ("Preset.olva"),
                                                         presetPattern, true, false, nullptr);

    presetChooser->launchAsync (juce::FileBrowserComponent::saveMode
                                    | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [this] (const juce::FileChooser& chooser) { saveChosenFile (chooser.getResult()); });
}

void OlvaAudioProcessorEditor::saveChosenFile (juce::File chosen)
{
    if (chosen == juce::File())
        return;

    if (! chosen.hasFileExtension (presetExtension))
    {
        chosen = chosen.withFileExtension (presetExtension);

        // The chooser asked about the name as it was typed; with its extension the name may be
        // taken, and a preset is never replaced without asking.
        if (chosen.exists())
        {
            showPresetDialog (saveTitle, juce::MessageBoxIconType::WarningIcon,
                              "Preset " + quoted (chosen.getFileNameWithoutExtension()) + " gibt es schon. Ersetzen?",
                              { "Ersetzen", "Abbrechen" },
                              [editor = juce::Component::SafePointer<OlvaAudioProcessorEditor> (this), chosen] (int result) {
                                  if (result == 1 && editor != nullptr)
                                      editor->writePreset (chosen);
                              });
            return;
        }
    }

    writePreset (chosen);
}

void OlvaAudioProcessorEditor::writePreset (const juce::File& file)
{
    juce::MemoryBlock block;
    audioProcessor.getStateInformation (block);

    // A failed save stays silent, but what was not written never becomes the current preset.
    if (! PresetFile::write (file, block))
        return;

    refreshPresetList();
    selectPresetFile (file);
}

void OlvaAudioProcessorEditor::loadPreset()
{
    presetChooser = std::make_unique<juce::FileChooser> (loadTitle, getPresetFolder(), presetPattern, true, false, nullptr);

    presetChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [this] (const juce::FileChooser& chooser) { loadChosenFile (chooser.getResult()); });
}

void OlvaAudioProcessorEditor::loadChosenFile (const juce::File& chosen)
{
    if (! restoreFromFile (chosen))
        return;

    refreshPresetList();
    selectPresetFile (chosen);
}

void OlvaAudioProcessorEditor::deletePreset()
{
    const auto id = presetBox.getSelectedId();

    if (id < 1 || id > presetFiles.size())
    {
        showPresetDialog (deleteTitle, juce::MessageBoxIconType::InfoIcon, "Bitte zuerst im Preset-Menue ein Preset auswaehlen.", { "OK" });
        return;
    }

    const auto file = presetFiles[indexOfItem (id)];
    const auto name = file.getFileNameWithoutExtension();

    showPresetDialog (deleteTitle, juce::MessageBoxIconType::WarningIcon, "Preset " + quoted (name) + " wirklich loeschen?",
                      { "Loeschen", "Abbrechen" },
                      [editor = juce::Component::SafePointer<OlvaAudioProcessorEditor> (this), file, id] (int result) {
                          deleteAnswered (editor, file, id, result);
                      });
}

void OlvaAudioProcessorEditor::deleteAnswered (juce::Component::SafePointer<OlvaAudioProcessorEditor> editor,
                                               const juce::File& file, int askedId, int result)
{
    if (result != 1)
        return;

    const auto deleted = file.deleteFile();

    if (editor == nullptr)
        return;

    if (! deleted)
    {
        editor->showPresetDialog (deleteTitle, juce::MessageBoxIconType::WarningIcon,
                                  "Konnte " + quoted (file.getFileNameWithoutExtension()) + " nicht loeschen.", { "OK" });
        return;
    }

    auto& processor = editor->audioProcessor;

    if (juce::File (processor.currentPresetFile) == file)
        processor.currentPresetFile.clear();

    if (askedId == editor->presetBox.getSelectedId())
        editor->presetBox.setSelectedId (0, juce::dontSendNotification);

    editor->refreshPresetList();
}

void OlvaAudioProcessorEditor::showPresetDialog (const juce::String& title, juce::MessageBoxIconType icon, const juce::String& message,
                                                 const juce::StringArray& buttons, std::function<void (int)> callback)
{
    auto options = juce::MessageBoxOptions().withIconType (icon).withTitle (title).withMessage (message).withAssociatedComponent (this);

    for (const auto& button : buttons)
        options = options.withButton (button);

    juce::AlertWindow::showAsync (options, std::move (callback));
}
