#pragma once

#include "PresetComboBox.h"
#include "PresetIconButton.h"
#include "SyncSwitch.h"
#include "presets/PresetLibrary.h"
#include "processor/OlvaAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Olva's window: every parameter's control, the tempo read-out and the preset bar,
    in one fixed panel of 660 by 213 pixels. */
class OlvaAudioProcessorEditor : public juce::AudioProcessorEditor,
                                 private juce::Timer
{
public:
    explicit OlvaAudioProcessorEditor (OlvaAudioProcessor& p);
    ~OlvaAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    /** Shows the note boxes or the time sliders, and brightens or dims the tempo, as "sync" stands now. */
    void updateSyncVisibility();

    //==============================================================================
    // The preset library and its commands.

    /** Rescans the preset folder, newest file first, and restores the selection. */
    void refreshPresetList();

    /** Makes file the current preset and selects its item, if it is listed. */
    void selectPresetFile (const juce::File& file);

    /** Loads the file of the selected item into the processor. */
    void loadSelectedPreset();

    /** The Save, Load and Delete commands, as the preset bar's buttons run them. */
    void savePreset();
    void loadPreset();
    void deletePreset();

private:
    /** What Save does with the file its chooser returns (an empty file when cancelled). */
    void saveChosenFile (juce::File chosen);

    /** What Load does with the file its chooser returns (an empty file when cancelled). */
    void loadChosenFile (const juce::File& chosen);

    /** What Delete does with the answer to its question (1 for "Loeschen", 0 otherwise).
        It runs even when the editor that asked is gone. */
    static void deleteAnswered (juce::Component::SafePointer<OlvaAudioProcessorEditor> editor,
                                const juce::File& file, int askedId, int result);

    void timerCallback() override;
    void wirePresetButtons();
    void wirePresetSelector();
    double parameterDefault (const char* id) const;
    void layoutTapRow (juce::Rectangle<int>& area, juce::Label& tapLabel, juce::ComboBox& noteBox, juce::Slider& timeSlider,
                       juce::ComboBox& subdivBox, juce::Label& panLabel, juce::Label& panLeftLabel, juce::Slider& panSlider,
                       juce::Label& panRightLabel, juce::Label& feedbackLabel, juce::Slider& feedbackSlider);
    void showPresetDialog (const juce::String& title, juce::MessageBoxIconType icon, const juce::String& message, const juce::StringArray& buttons,
                           std::function<void (int)> callback = nullptr);
    bool restoreFromFile (const juce::File& file);
    void writePreset (const juce::File& file);

    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    OlvaAudioProcessor& audioProcessor;

    juce::Label bpmLabel, modeLabel, dryWetLabel, syncLabel, tap1Label, tap2Label, pan1Label, pan2Label,
        pan1LeftLabel, pan1RightLabel, pan2LeftLabel, pan2RightLabel, feedback1Label, feedback2Label;

    juce::ComboBox modeBox, note1Box, subdiv1Box, note2Box, subdiv2Box;
    SyncSwitch syncSwitch;
    juce::Slider time1Slider, pan1Slider, feedback1Slider, time2Slider, pan2Slider, feedback2Slider, dryWetSlider;

    PresetIconButton savePresetButton { PresetIconButton::saveIcon };
    PresetIconButton loadPresetButton { PresetIconButton::loadIcon };
    PresetIconButton deletePresetButton { PresetIconButton::deleteIcon };
    PresetComboBox presetBox;
    juce::Array<juce::File> presetFiles;
    std::unique_ptr<juce::FileChooser> presetChooser;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    std::unique_ptr<ComboBoxAttachment> modeAttachment, note1Attachment, subdiv1Attachment, note2Attachment, subdiv2Attachment;
    std::unique_ptr<ButtonAttachment> syncAttachment;
    std::unique_ptr<SliderAttachment> time1Attachment, pan1Attachment, feedback1Attachment,
        time2Attachment, pan2Attachment, feedback2Attachment, dryWetAttachment;

    friend struct EditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvaAudioProcessorEditor)
};
