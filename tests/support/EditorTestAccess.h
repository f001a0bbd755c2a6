#pragma once

#include "editor/OlvaAudioProcessorEditor.h"

namespace olva
{
/** Reaches the editor's parts and controls, for tests. */
struct EditorTestAccess
{
    OlvaAudioProcessorEditor& e;

    /** A tap row's controls. */
    struct TapRowControls
    {
        juce::Label& number;
        juce::ComboBox& note;
        juce::Slider& time;
        juce::ComboBox& subdivision;
        juce::Label &panCaption, &panLeft;
        juce::Slider& pan;
        juce::Label &panRight, &feedbackCaption;
        juce::Slider& feedback;
    };

    /** The preset bar's controls, and its commands as its buttons run them. */
    struct PresetBarParts
    {
        PresetBar& bar;
        PresetComboBox& selector;
        PresetIconButton &saveButton, &loadButton, &deleteButton;
        PresetCommands& commands;

        void refresh() { bar.refresh(); }
        void save() { commands.save(); }
        void load() { commands.load(); }
        void remove() { commands.remove(); }
        void saveChosenFile (const juce::File& file) { commands.saveChosenFile (file); }
        void loadChosenFile (const juce::File& file) { commands.loadChosenFile (file); }
    };

    juce::Label& bpmLabel() { return e.bpmLabel; }
    TempoReadout& tempoReadout() { return e.bpmLabel; }
    juce::Label& syncLabel() { return e.syncLabel; }
    SyncSwitch& syncSwitch() { return e.syncSwitch; }
    juce::Label& modeLabel() { return e.modeLabel; }
    juce::ComboBox& modeBox() { return e.modeBox; }
    TapRowControls tap1() { return controlsOf (e.tap1); }
    TapRowControls tap2() { return controlsOf (e.tap2); }
    juce::Label& dryWetLabel() { return e.dryWetLabel; }
    juce::Slider& dryWetSlider() { return e.dryWetSlider; }
    PresetBarParts presetBar()
    {
        auto& bar = e.presetBar;
        return { bar, bar.selector, bar.saveButton, bar.loadButton, bar.deleteButton, bar.commands };
    }
    juce::TooltipWindow* tooltipWindow() { return e.tooltipWindow.get(); }

    /** The files the selector lists, and the chooser Save or Load opened. */
    juce::Array<juce::File>& presetFiles() { return e.presetBar.files; }
    std::unique_ptr<juce::FileChooser>& presetChooser() { return e.presetBar.commands.chooser; }

    /** Where a control sits in the window, whichever part of it holds the control. */
    juce::Rectangle<int> boundsInWindow (const juce::Component& control) { return e.getLocalArea (&control, control.getLocalBounds()); }

private:
    static TapRowControls controlsOf (TapRow& row)
    {
        return { row.number, row.note, row.time, row.subdivision, row.panCaption, row.panLeft, row.pan, row.panRight, row.feedbackCaption, row.feedback };
    }
};
}
