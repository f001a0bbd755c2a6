#include "PresetBar.h"
#include "presets/PresetFile.h"

namespace olva
{
namespace
{
    constexpr int iconCell = 32;
    constexpr int iconInset = 4;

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
    files[i] is i + 1. */
    int itemIdOf (int index)
    {
        return index + 1;
    }

    int indexOfItem (int itemId)
    {
        return itemId - 1;
    }
}

PresetBar::PresetBar (PresetService& presetService, juce::Component& parent)
    : presets (presetService), window (parent)
{
    saveButton.onClick = [this] { save(); };
    loadButton.onClick = [this] { load(); };
    deleteButton.onClick = [this] { remove(); };

    selector.setTextWhenNothingSelected ("Preset");
    selector.onBeforePopup = [this] { refresh(); };
    selector.onChange = [this] { loadSelected(); };

    for (auto* control : std::initializer_list<juce::Component*> { &saveButton, &loadButton, &deleteButton, &selector })
        window.addAndMakeVisible (control);

    refresh();
}

void PresetBar::layOutButtons (juce::Rectangle<int> header)
{
    for (auto* button : { &deleteButton, &loadButton, &saveButton })
        button->setBounds (header.removeFromRight (iconCell).reduced (iconInset, iconInset));
}

void PresetBar::layOutSelector (juce::Rectangle<int> area)
{
    selector.setBounds (area);
}

//==============================================================================
void PresetBar::refresh()
{
    files = presets.list();

    const auto selectedId = selector.getSelectedId();
    selector.clear (juce::dontSendNotification);

    for (int i = 0; i < files.size(); ++i)
        selector.addItem (files.getReference (i).getFileNameWithoutExtension(), itemIdOf (i));

    if (presets.currentFile.isNotEmpty())
        select (juce::File (presets.currentFile));
    else if (selectedId > 0 && selectedId <= files.size())
        selector.setSelectedId (selectedId, juce::dontSendNotification);
}

void PresetBar::select (const juce::File& file)
{
    presets.currentFile = file.getFullPathName();

    const auto index = files.indexOf (file);
    selector.setSelectedId (index >= 0 ? itemIdOf (index) : 0, juce::dontSendNotification);
}

bool PresetBar::restoreFromFile (const juce::File& file)
{
    // A file that holds no state block changes no parameter, yet still counts as loaded.
    if (presets.load (file) == PresetService::Loaded::nothing)
        return false;

    if (onLoaded)
        onLoaded();

    return true;
}

void PresetBar::loadSelected()
{
    const auto id = selector.getSelectedId();

    if (id < 1 || id > files.size())
        return;

    const auto file = files[indexOfItem (id)];

    if (restoreFromFile (file))
        select (file);
}

//==============================================================================
void PresetBar::save()
{
    chooser = std::make_unique<juce::FileChooser> (saveTitle, PresetFile::folder().getChildFile ("Preset.olva"),
                                                   presetPattern, true, false, nullptr);

    chooser->launchAsync (juce::FileBrowserComponent::saveMode
                              | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this] (const juce::FileChooser& chosen) { saveChosenFile (chosen.getResult()); });
}

void PresetBar::saveChosenFile (juce::File chosen)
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
            showDialog (saveTitle, juce::MessageBoxIconType::WarningIcon,
                        "Preset " + quoted (chosen.getFileNameWithoutExtension()) + " gibt es schon. Ersetzen?",
                        { "Ersetzen", "Abbrechen" },
                        [bar = juce::WeakReference<PresetBar> (this), chosen] (int result) {
                            if (result == 1 && bar != nullptr)
                                bar->writePreset (chosen);
                        });
            return;
        }
    }

    writePreset (chosen);
}

void PresetBar::writePreset (const juce::File& file)
{
    // A failed save stays silent, but what was not written never becomes the current preset.
    if (! presets.save (file))
        return;

    refresh();
    select (file);
}

void PresetBar::load()
{
    chooser = std::make_unique<juce::FileChooser> (loadTitle, PresetFile::folder(), presetPattern, true, false, nullptr);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& chosen) { loadChosenFile (chosen.getResult()); });
}

void PresetBar::loadChosenFile (const juce::File& chosen)
{
    if (! restoreFromFile (chosen))
        return;

    refresh();
    select (chosen);
}

void PresetBar::remove()
{
    const auto id = selector.getSelectedId();

    if (id < 1 || id > files.size())
    {
        showDialog (deleteTitle, juce::MessageBoxIconType::InfoIcon, "Bitte zuerst im Preset-Menue ein Preset auswaehlen.", { "OK" });
        return;
    }

    const auto file = files[indexOfItem (id)];
    const auto name = file.getFileNameWithoutExtension();

    showDialog (deleteTitle, juce::MessageBoxIconType::WarningIcon, "Preset " + quoted (name) + " wirklich loeschen?",
                { "Loeschen", "Abbrechen" },
                [bar = juce::WeakReference<PresetBar> (this), file, id] (int result) {
                    deleteAnswered (bar, file, id, result);
                });
}

void PresetBar::deleteAnswered (juce::WeakReference<PresetBar> bar, const juce::File& file, int askedId, int result)
{
    if (result != 1)
        return;

    const auto deleted = file.deleteFile();

    if (bar == nullptr)
        return;

    if (! deleted)
    {
        bar->showDialog (deleteTitle, juce::MessageBoxIconType::WarningIcon,
                         "Konnte " + quoted (file.getFileNameWithoutExtension()) + " nicht loeschen.", { "OK" });
        return;
    }

    if (juce::File (bar->presets.currentFile) == file)
        bar->presets.currentFile.clear();

    if (askedId == bar->selector.getSelectedId())
        bar->selector.setSelectedId (0, juce::dontSendNotification);

    bar->refresh();
}

void PresetBar::showDialog (const juce::String& title, juce::MessageBoxIconType icon, const juce::String& message,
                            const juce::StringArray& buttons, std::function<void (int)> callback)
{
    auto options = juce::MessageBoxOptions().withIconType (icon).withTitle (title).withMessage (message).withAssociatedComponent (&window);

    for (const auto& button : buttons)
        options = options.withButton (button);

    juce::AlertWindow::showAsync (options, std::move (callback));
}
}
