#include "PresetBar.h"

namespace olva
{
namespace
{
    constexpr int iconCell = 32;
    constexpr int iconInset = 4;
    constexpr int selectorHeight = 24;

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

PresetBar::PresetBar (PresetService& presetService)
    : presets (presetService)
{
    saveButton.onClick = [this] { commands.save(); };
    loadButton.onClick = [this] { commands.load(); };
    deleteButton.onClick = [this] { commands.remove(); };

    selector.setTextWhenNothingSelected ("Preset");
    selector.onBeforePopup = [this] { refresh(); };
    selector.onChange = [this] { loadSelected(); };

    // The bar paints nothing of its own, and the header and the row between its parts stay the window's.
    setInterceptsMouseClicks (false, true);

    for (auto* control : std::initializer_list<juce::Component*> { &saveButton, &loadButton, &deleteButton, &selector })
        addAndMakeVisible (control);

    refresh();
}

void PresetBar::resized()
{
    auto header = getLocalBounds().removeFromTop (iconCell);

    for (auto* button : { &deleteButton, &loadButton, &saveButton })
        button->setBounds (header.removeFromRight (iconCell).reduced (iconInset, iconInset));

    selector.setBounds (getLocalBounds().removeFromBottom (selectorHeight).removeFromLeft (selectorWidth));
}

void PresetBar::refresh()
{
    files = presets.list();

    const auto selectedId = selector.getSelectedId();
    selector.clear (juce::dontSendNotification);

    for (int i = 0; i < files.size(); ++i)
        selector.addItem (files.getReference (i).getFileNameWithoutExtension(), itemIdOf (i));

    if (const auto current = presets.currentPath(); current.isNotEmpty())
        select (juce::File (current));
    else if (selectedId > 0 && selectedId <= files.size())
        selector.setSelectedId (selectedId, juce::dontSendNotification);
}

void PresetBar::select (const juce::File& file)
{
    const auto index = files.indexOf (file);
    selector.setSelectedId (index >= 0 ? itemIdOf (index) : 0, juce::dontSendNotification);
}

std::optional<juce::File> PresetBar::selectedFile() const
{
    const auto id = selector.getSelectedId();

    if (id < 1 || id > files.size())
        return {};

    return files[indexOfItem (id)];
}

void PresetBar::deselect (const juce::File& file)
{
    if (selectedFile() == file)
        selector.setSelectedId (0, juce::dontSendNotification);
}

void PresetBar::loadSelected()
{
    if (const auto file = selectedFile())
        if (commands.loadFile (*file))
            select (*file);
}
}
