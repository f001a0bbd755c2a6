#pragma once

#include "Caption.h"
#include "ParameterBox.h"
#include "ParameterSlider.h"
#include "PresetBar.h"
#include "SyncSwitch.h"
#include "TapRow.h"
#include "TempoReadout.h"
#include "processor/OlvaAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace olva
{
/** Olva's window: the tempo read-out and the sync switch, the preset bar, the mode, a row for each
    tap and the mix, in one fixed panel of 660 by 213 pixels. Its timer shows the tempo. */
class OlvaAudioProcessorEditor : public juce::AudioProcessorEditor,
                                 private juce::Timer
{
public:
    explicit OlvaAudioProcessorEditor (OlvaAudioProcessor& p);
    ~OlvaAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void timerCallback() override;

    OlvaAudioProcessor& audioProcessor;
    const OlvaParameters& parameters;

    TempoReadout bpmLabel;
    Caption syncLabel;
    SyncSwitch syncSwitch;
    juce::ButtonParameterAttachment syncAttachment;
    PresetBar presetBar;
    Caption modeLabel;
    ParameterBox modeBox;
    TapRow tap1, tap2;
    Caption dryWetLabel;
    ParameterSlider dryWetSlider;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    // Brightens the tempo while "sync" is on and dims it while it is off, as the parameter changes.
    juce::ParameterAttachment syncFollower;

    friend struct EditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvaAudioProcessorEditor)
};
}
