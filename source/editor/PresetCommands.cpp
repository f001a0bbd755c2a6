#include "PresetCommands.h"
#include "PresetBar.h"
#include "PresetIconButton.h"

namespace olva
{
namespace
{
    const auto saveTitle = PresetIconButton::commandName (PresetIconButton::saveIcon);
    const auto loadTitle = PresetIconButton::commandName (PresetIconButton::loadIcon);
    const auto deleteTitle = PresetIconButton::commandName (PresetIconButton::deleteIcon);

    juce::String quoted (const juce::String& name)
    {
        return "\"" + name + "\"";
    }
}

PresetCommands::PresetCommands (PresetService& presetService, PresetBar& presetBar)
    : presets (presetService), bar (presetBar)
{
}

bool PresetCommands::loadFile (const juce::File& file)
{
    // A file that holds no state block changes no parameter, yet still counts as loaded.
    return presets.load (file).loaded != PresetService::Loaded::nothing;
}

void PresetCommands::save()
{
    chooser = std::make_unique<juce::FileChooser> (saveTitle, PresetService::folder().getChildFile ("Preset").withFileExtension (PresetService::extension()),
                                                   PresetService::pattern(), true, false, nullptr);

    chooser->launchAsync (juce::FileBrowserComponent::saveMode
                              | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this] (const juce::FileChooser& chosen) { saveChosenFile (chosen.getResult()); });
}

void PresetCommands::saveChosenFile (juce::File chosen)
{
    if (chosen == juce::File())
        return;

    if (! chosen.hasFileExtension (PresetService::extension()))
    {
        chosen = chosen.withFileExtension (PresetService::extension());

        // The chooser asked about the name as it was typed; with its extension the name may be
        // taken, and a preset is never replaced without asking.
        if (chosen.exists())
        {
            showDialog (saveTitle, juce::MessageBoxIconType::WarningIcon,
                        "Preset " + quoted (chosen.getFileNameWithoutExtension()) + " gibt es schon. Ersetzen?",
                        { "Ersetzen", "Abbrechen" },
                        [commands = juce::WeakReference<PresetCommands> (this), chosen] (int result) {
                            if (result == 1 && commands != nullptr)
                                commands->writePreset (chosen);
                        });
            return;
        }
    }

    writePreset (chosen);
}

void PresetCommands::writePreset (const juce::File& file)
{
    // A failed save stays silent, but what was not written never becomes the current preset.
    if (! presets.save (file))
        return;

    bar.refresh();
    bar.select (file);
}

void PresetCommands::load()
{
    chooser = std::make_unique<juce::FileChooser> (loadTitle, PresetService::folder(), PresetService::pattern(), true, false, nullptr);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this] (const juce::FileChooser& chosen) { loadChosenFile (chosen.getResult()); });
}

void PresetCommands::loadChosenFile (const juce::File& chosen)
{
    if (! loadFile (chosen))
        return;

    bar.refresh();
    bar.select (chosen);
}

void PresetCommands::remove()
{
    const auto file = bar.selectedFile();

    if (! file)
    {
        showDialog (deleteTitle, juce::MessageBoxIconType::InfoIcon, "Bitte zuerst im Preset-Menue ein Preset auswaehlen.", { "OK" });
        return;
    }

    showDialog (deleteTitle, juce::MessageBoxIconType::WarningIcon, "Preset " + quoted (file->getFileNameWithoutExtension()) + " wirklich loeschen?",
                { "Loeschen", "Abbrechen" },
                [commands = juce::WeakReference<PresetCommands> (this), file = *file] (int result) { deleteAnswered (commands, file, result); });
}

void PresetCommands::deleteAnswered (juce::WeakReference<PresetCommands> commands, const juce::File& file, int result)
{
    if (result != 1)
        return;

    if (commands == nullptr)
    {
        file.deleteFile();
        return;
    }

    if (! commands->presets.remove (file))
    {
        commands->showDialog (deleteTitle, juce::MessageBoxIconType::WarningIcon,
                              "Konnte " + quoted (file.getFileNameWithoutExtension()) + " nicht loeschen.", { "OK" });
        return;
    }

    commands->bar.deselect (file);
    commands->bar.refresh();
}

void PresetCommands::showDialog (const juce::String& title, juce::MessageBoxIconType icon, const juce::String& message,
                                 const juce::StringArray& buttons, std::function<void (int)> callback)
{
    // Over the window the bar is part of.
    auto* window = bar.getParentComponent() != nullptr ? bar.getParentComponent() : &bar;
    auto options = juce::MessageBoxOptions().withIconType (icon).withTitle (title).withMessage (message).withAssociatedComponent (window);

    for (const auto& button : buttons)
        options = options.withButton (button);

    juce::AlertWindow::showAsync (options, std::move (callback));
}
}
