#include "OlvaAudioProcessorEditor.h"

#include "Fonts.h"
#include "Palette.h"

#if JUCE_LINUX || JUCE_BSD
#include <OlvaIcon.h>
#endif

namespace
{
constexpr int editorWidth = 660;
constexpr int editorHeight = 213;
constexpr int headerHeight = 32;
constexpr int iconCell = 32;
constexpr int iconInset = 4;
constexpr int margin = 10;
constexpr int titleSpace = 30;
constexpr int belowTitle = 9;
constexpr int rowHeight = 26;
constexpr int gap = 6;
constexpr int tapColumnWidth = 138;
constexpr int titleIndent = 12;
constexpr int titleWidth = 100;
constexpr float titleFontHeight = 18.0f;

// The columns of the rows below the header, left to right.
constexpr int bpmWidth = 80;
constexpr int syncLabelWidth = 40;
constexpr int syncSwitchWidth = 104;
constexpr int presetBoxWidth = 200;
constexpr int rowLabelWidth = 70;   // "Mode" and the mix row's label
constexpr int modeBoxIndent = 50;
constexpr int modeBoxWidth = 140;
constexpr int tapLabelWidth = 20;
constexpr int beforeSubdivision = 22;
constexpr int subdivisionWidth = 86;
constexpr int panLabelWidth = 28;
constexpr int panLeftWidth = 4;
constexpr int panRightWidth = 8;
constexpr int feedbackLabelWidth = 58;
constexpr int timerIntervalMs = 250;
constexpr int tooltipDelayMs = 700;
constexpr int sliderTextBoxWidth = 58;
constexpr int sliderTextBoxHeight = 20;

void styleLabel (juce::Label& label, const juce::String& text, juce::Justification justification, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, colour);
}
}

OlvaAudioProcessorEditor::OlvaAudioProcessorEditor (OlvaAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p)
{
    using namespace olva;
    const auto left = juce::Justification::centredLeft;
    const auto right = juce::Justification::centredRight;
    const auto centred = juce::Justification::centred;

    styleLabel (modeLabel, "Modus", left, palette::caption);
    styleLabel (dryWetLabel, "Dry/Wet", left, palette::caption);
    styleLabel (tap1Label, "1", left, palette::caption);
    styleLabel (tap2Label, "2", left, palette::caption);
    styleLabel (pan1Label, "Pan", right, palette::caption);
    styleLabel (pan2Label, "Pan", right, palette::caption);
    styleLabel (feedback1Label, "Feedback", right, palette::caption);
    styleLabel (feedback2Label, "Feedback", right, palette::caption);
    styleLabel (pan1LeftLabel, "L", centred, palette::panSide);
    styleLabel (pan1RightLabel, "R", centred, palette::panSide);
    styleLabel (pan2LeftLabel, "L", centred, palette::panSide);
    styleLabel (pan2RightLabel, "R", centred, palette::panSide);
    bpmLabel.setJustificationType (left);
    bpmLabel.setColour (juce::Label::textColourId, palette::tempoActive);
    styleLabel (syncLabel, "Sync", right, palette::caption);

    // The items come from the parameters' own choice lists, so box item i is choice index i.
    modeBox.addItemList (modeChoices(), 1);
    note1Box.addItemList (noteChoices(), 1);
    note2Box.addItemList (noteChoices(), 1);
    subdiv1Box.addItemList (subdivisionChoices(), 1);
    subdiv2Box.addItemList (subdivisionChoices(), 1);

    const std::pair<juce::Slider*, const char*> sliders[] = {
        { &time1Slider, " ms" },
        { &pan1Slider, " %" },
        { &feedback1Slider, " %" },
        { &time2Slider, " ms" },
        { &pan2Slider, " %" },
        { &feedback2Slider, " %" },
        { &dryWetSlider, " %" },
    };

    for (auto [slider, suffix] : sliders)
    {
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, sliderTextBoxWidth, sliderTextBoxHeight);
        slider->setTextValueSuffix (suffix);
        slider->setNumDecimalPlacesToDisplay (0);
    }

    auto& state = audioProcessor.apvts;
    modeAttachment = std::make_unique<ComboBoxAttachment> (state, ParamID::mode, modeBox);
    note1Attachment = std::make_unique<ComboBoxAttachment> (state, ParamID::note1, note1Box);
    subdiv1Attachment = std::make_unique<ComboBoxAttachment> (state, ParamID::subdiv1, subdiv1Box);
    note2Attachment = std::make_unique<ComboBoxAttachment> (state, ParamID::note2, note2Box);
    subdiv2Attachment = std::make_unique<ComboBoxAttachment> (state, ParamID::subdiv2, subdiv2Box);
    syncAttachment = std::make_unique<ButtonAttachment> (state, ParamID::sync, syncSwitch);
    time1Attachment = std::make_unique<SliderAttachment> (state, ParamID::time1, time1Slider);
    pan1Attachment = std::make_unique<SliderAttachment> (state, ParamID::pan1, pan1Slider);
    feedback1Attachment = std::make_unique<SliderAttachment> (state, ParamID::fb1, feedback1Slider);
    time2Attachment = std::make_unique<SliderAttachment> (state, ParamID::time2, time2Slider);
    pan2Attachment = std::make_unique<SliderAttachment> (state, ParamID::pan2, pan2Slider);
    feedback2Attachment = std::make_unique<SliderAttachment> (state, ParamID::fb2, feedback2Slider);
    dryWetAttachment = std::make_unique<SliderAttachment> (state, ParamID::dryWet, dryWetSlider);

    for (auto* box : { &modeBox, &note1Box, &subdiv1Box, &note2Box, &subdiv2Box })
        addAndMakeVisible (box);

    for (auto [slider, suffix] : sliders)
        addAndMakeVisible (slider);

    for (auto* label : { &bpmLabel, &modeLabel, &dryWetLabel, &syncLabel, &tap1Label, &tap2Label, &pan1Label, &pan2Label,
                         &pan1LeftLabel, &pan1RightLabel, &pan2LeftLabel, &pan2RightLabel, &feedback1Label, &feedback2Label })
        addAndMakeVisible (label);

    addAndMakeVisible (syncSwitch);
    addAndMakeVisible (savePresetButton);
    addAndMakeVisible (loadPresetButton);
    addAndMakeVisible (deletePresetButton);

    wirePresetButtons();

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);

    wirePresetSelector();
    refreshPresetList();

    const std::pair<juce::Slider*, const char*> defaults[] = {
        { &time1Slider, ParamID::time1 },
        { &pan1Slider, ParamID::pan1 },
        { &feedback1Slider, ParamID::fb1 },
        { &time2Slider, ParamID::time2 },
        { &pan2Slider, ParamID::pan2 },
        { &feedback2Slider, ParamID::fb2 },
        { &dryWetSlider, ParamID::dryWet },
    };

    for (auto [slider, id] : defaults)
    {
        slider->setColour (juce::Slider::trackColourId, palette::sliderTrack);
        slider->setColour (juce::Slider::backgroundColourId, palette::sliderBody);
        slider->setColour (juce::Slider::thumbColourId, palette::sliderBody);
        slider->setDoubleClickReturnValue (true, parameterDefault (id), juce::ModifierKeys::altModifier);
    }

    setResizable (false, false);
    setSize (editorWidth, editorHeight);
    updateSyncVisibility();
    startTimer (timerIntervalMs);
}

OlvaAudioProcessorEditor::~OlvaAudioProcessorEditor()
{
    // No tick may reach a half-destroyed editor.
    stopTimer();
}

double OlvaAudioProcessorEditor::parameterDefault (const char* id) const
{
    if (auto* parameter = audioProcessor.apvts.getParameter (id))
        return parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue()));

    return 0.0;
}

//==============================================================================
void OlvaAudioProcessorEditor::paint (juce::Graphics& g)
{
    using namespace olva;

    g.fillAll (palette::background);
    g.setColour (palette::header);
    g.fillRect (0, 0, getWidth(), juce::jmin (headerHeight, getHeight()));

    g.setColour (palette::title);
    g.setFont (boldFont (titleFontHeight));
    g.drawText ("Olva", juce::Rectangle<int> { titleIndent, 0, titleWidth, titleSpace }.toFloat(), juce::Justification::centredLeft, true);
}

void OlvaAudioProcessorEditor::parentHierarchyChanged()
{
#if JUCE_LINUX || JUCE_BSD
    // The app's window shows the icon of its menu entry. (The Windows app has no icon.)
    if (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        if (auto* peer = getPeer())
            peer->setIcon (juce::ImageCache::getFromMemory (olva_icon::olva64_png, olva_icon::olva64_pngSize));
#endif
}

void OlvaAudioProcessorEditor::resized()
{
    auto header = getLocalBounds().removeFromTop (headerHeight);

    for (auto* button : { &deletePresetButton, &loadPresetButton, &savePresetButton })
        button->setBounds (header.removeFromRight (iconCell).reduced (iconInset, iconInset));

    auto area = getLocalBounds().reduced (margin);
    area.removeFromTop (titleSpace);
    area.removeFromTop (belowTitle);

    auto tempoRow = area.removeFromTop (rowHeight);
    bpmLabel.setBounds (tempoRow.removeFromLeft (bpmWidth));
    syncLabel.setBounds (tempoRow.removeFromLeft (syncLabelWidth));
    syncSwitch.setBounds (tempoRow.removeFromLeft (syncSwitchWidth).reduced (0, 2));
    presetBox.setBounds (tempoRow.removeFromRight (presetBoxWidth).reduced (0, 1));

    area.removeFromTop (gap);
    auto modeRow = area.removeFromTop (rowHeight);
    modeLabel.setBounds (modeRow.removeFromLeft (rowLabelWidth));
    modeRow.removeFromLeft (modeBoxIndent);
    modeBox.setBounds (modeRow.removeFromLeft (modeBoxWidth));

    area.removeFromTop (gap);
    layoutTapRow (area, tap1Label, note1Box, time1Slider, subdiv1Box, pan1Label, pan1LeftLabel, pan1Slider,
                  pan1RightLabel, feedback1Label, feedback1Slider);

    area.removeFromTop (gap);
    layoutTapRow (area, tap2Label, note2Box, time2Slider, subdiv2Box, pan2Label, pan2LeftLabel, pan2Slider,
                  pan2RightLabel, feedback2Label, feedback2Slider);

    area.removeFromTop (gap);
    auto mixRow = area.removeFromTop (rowHeight);
    dryWetLabel.setBounds (mixRow.removeFromLeft (rowLabelWidth));
    dryWetSlider.setBounds (mixRow);
}

void OlvaAudioProcessorEditor::layoutTapRow (juce::Rectangle<int>& area, juce::Label& tapLabel, juce::ComboBox& noteBox,
                                             juce::Slider& timeSlider, juce::ComboBox& subdivBox, juce::Label& panLabel,
                                             juce::Label& panLeftLabel, juce::Slider& panSlider, juce::Label& panRightLabel,
                                             juce::Label& feedbackLabel, juce::Slider& feedbackSlider)
{
    auto row = area.removeFromTop (rowHeight);
    tapLabel.setBounds (row.removeFromLeft (tapLabelWidth));

    // Only one of the note box and the time slider shows at a time, in the same place.
    const auto timeColumn = row.removeFromLeft (tapColumnWidth);
    noteBox.setBounds (timeColumn);
    timeSlider.setBounds (timeColumn);

    row.removeFromLeft (beforeSubdivision);
    subdivBox.setBounds (row.removeFromLeft (subdivisionWidth));
    panLabel.setBounds (row.removeFromLeft (panLabelWidth));
    panLeftLabel.setBounds (row.removeFromLeft (panLeftWidth));
    panSlider.setBounds (row.removeFromLeft (tapColumnWidth));
    panRightLabel.setBounds (row.removeFromLeft (panRightWidth));
    feedbackLabel.setBounds (row.removeFromLeft (feedbackLabelWidth));
    feedbackSlider.setBounds (row.removeFromLeft (tapColumnWidth));
}

//==============================================================================
void OlvaAudioProcessorEditor::timerCallback()
{
    bpmLabel.setText (juce::String (audioProcessor.hostBpm.load()) + " BPM", juce::dontSendNotification);
    updateSyncVisibility();
}

void OlvaAudioProcessorEditor::updateSyncVisibility()
{
    const auto sync = audioProcessor.apvts.getRawParameterValue (olva::ParamID::sync)->load() > 0.5f;

    note1Box.setVisible (sync);
    note2Box.setVisible (sync);
    time1Slider.setVisible (! sync);
    time2Slider.setVisible (! sync);
    bpmLabel.setColour (juce::Label::textColourId, sync ? olva::palette::tempoActive : olva::palette::tempoDimmed);
}
