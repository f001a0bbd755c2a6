#pragma once

#include "editor/OlvaAudioProcessorEditor.h"

/** Reaches the editor's children by name, for tests. */
struct EditorTestAccess
{
    OlvaAudioProcessorEditor& e;

    juce::Label& bpmLabel() { return e.bpmLabel; }
    juce::Label& modeLabel() { return e.modeLabel; }
    juce::Label& dryWetLabel() { return e.dryWetLabel; }
    juce::Label& syncLabel() { return e.syncLabel; }
    juce::Label& tap1Label() { return e.tap1Label; }
    juce::Label& tap2Label() { return e.tap2Label; }
    juce::Label& pan1Label() { return e.pan1Label; }
    juce::Label& pan2Label() { return e.pan2Label; }
    juce::Label& pan1LeftLabel() { return e.pan1LeftLabel; }
    juce::Label& pan1RightLabel() { return e.pan1RightLabel; }
    juce::Label& pan2LeftLabel() { return e.pan2LeftLabel; }
    juce::Label& pan2RightLabel() { return e.pan2RightLabel; }
    juce::Label& feedback1Label() { return e.feedback1Label; }
    juce::Label& feedback2Label() { return e.feedback2Label; }
    juce::ComboBox& modeBox() { return e.modeBox; }
    juce::ComboBox& note1Box() { return e.note1Box; }
    juce::ComboBox& subdiv1Box() { return e.subdiv1Box; }
    juce::ComboBox& note2Box() { return e.note2Box; }
    juce::ComboBox& subdiv2Box() { return e.subdiv2Box; }
    SyncSwitch& syncSwitch() { return e.syncSwitch; }
    juce::Slider& time1Slider() { return e.time1Slider; }
    juce::Slider& pan1Slider() { return e.pan1Slider; }
    juce::Slider& feedback1Slider() { return e.feedback1Slider; }
    juce::Slider& time2Slider() { return e.time2Slider; }
    juce::Slider& pan2Slider() { return e.pan2Slider; }
    juce::Slider& feedback2Slider() { return e.feedback2Slider; }
    juce::Slider& dryWetSlider() { return e.dryWetSlider; }
    PresetIconButton& saveButton() { return e.savePresetButton; }
    PresetIconButton& loadButton() { return e.loadPresetButton; }
    PresetIconButton& deleteButton() { return e.deletePresetButton; }
    PresetComboBox& presetBox() { return e.presetBox; }

    /** The Save and Load commands with the file their chooser would return. */
    void saveChosenFile (juce::File chosen) { e.saveChosenFile (chosen); }
    void loadChosenFile (const juce::File& chosen) { e.loadChosenFile (chosen); }
    juce::Array<juce::File>& presetFiles() { return e.presetFiles; }
    std::unique_ptr<juce::FileChooser>& presetChooser() { return e.presetChooser; }
    juce::TooltipWindow* tooltipWindow() { return e.tooltipWindow.get(); }
};
