#include "OlvaAudioProcessorEditor.h"

#include "Fonts.h"
#include "Palette.h"

#if JUCE_LINUX || JUCE_BSD
#include <OlvaIcon.h>
#endif

namespace olva
{
namespace
{
    constexpr int editorWidth = 660;
    constexpr int editorHeight = 213;
    constexpr int headerHeight = 32;
    constexpr int margin = 10;
    constexpr int titleSpace = 30;
    constexpr int belowTitle = 9;
    constexpr int rowHeight = 26;
    constexpr int gap = 6;
    constexpr int titleIndent = 12;
    constexpr int titleWidth = 100;
    constexpr float titleFontHeight = 18.0f;

    // The columns of the rows below the header, left to right.
    constexpr int bpmWidth = 80;
    constexpr int syncLabelWidth = 40;
    constexpr int syncSwitchWidth = 104;
    constexpr int rowLabelWidth = 70;   // "Mode" and the mix row's label
    constexpr int modeBoxIndent = 50;
    constexpr int modeBoxWidth = 140;
    constexpr int timerIntervalMs = 250;
    constexpr int tooltipDelayMs = 700;

    const auto left = juce::Justification::centredLeft;
    const auto right = juce::Justification::centredRight;
}

OlvaAudioProcessorEditor::OlvaAudioProcessorEditor (OlvaAudioProcessor& p)
    : AudioProcessorEditor (p),
      audioProcessor (p),
      parameters (p.parameters),
      bpmLabel (p.getAppTempo()),
      syncLabel ("Sync", right, palette::caption),
      syncAttachment (parameters.sync, syncSwitch),
      presetBar (p.presets),
      modeLabel (parameters.mode.name, left, palette::caption),
      modeBox (parameters.mode),
      tap1 (parameters.tap1, parameters.sync),
      tap2 (parameters.tap2, parameters.sync),
      dryWetLabel (parameters.dryWet.caption, left, palette::caption),
      dryWetSlider (parameters.dryWet),
      syncFollower (parameters.sync, [this] (float value) {
          bpmLabel.setColour (juce::Label::textColourId, value >= 0.5f ? palette::tempoActive : palette::tempoDimmed);
      })
{
    for (auto* part : std::initializer_list<juce::Component*> { &presetBar, &bpmLabel, &syncLabel, &syncSwitch, &modeLabel, &modeBox,
                                                                &tap1, &tap2, &dryWetLabel, &dryWetSlider })
        addAndMakeVisible (part);

    bpmLabel.setJustificationType (left);

    // In the app, T taps the tempo wherever the window has the keyboard.
    setWantsKeyboardFocus (p.getAppTempo() != nullptr);

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
    syncFollower.sendInitialUpdate();

    setResizable (false, false);
    setSize (editorWidth, editorHeight);
    timerCallback();
    startTimer (timerIntervalMs);
}

OlvaAudioProcessorEditor::~OlvaAudioProcessorEditor()
{
    // No tick may reach a half-destroyed editor.
    stopTimer();
}

//==============================================================================
void OlvaAudioProcessorEditor::paint (juce::Graphics& g)
{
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
            peer->setIcon (juce::ImageCache::getFromMemory (icon::olva64_png, icon::olva64_pngSize));
#endif
}

bool OlvaAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto isT = [] (juce::juce_wchar c) { return juce::CharacterFunctions::toUpperCase (c) == 'T'; };

    if (audioProcessor.getAppTempo() == nullptr || key.getModifiers().isCommandDown() || key.getModifiers().isAltDown()
        || ! (isT (key.getTextCharacter()) || isT ((juce::juce_wchar) key.getKeyCode())))
        return false;

    bpmLabel.tap (juce::Time::getMillisecondCounterHiRes() / 1000.0);
    return true;
}

void OlvaAudioProcessorEditor::resized()
{
    auto area = getLocalBounds().reduced (margin);
    area.removeFromTop (titleSpace);
    area.removeFromTop (belowTitle);

    auto tempoRow = area.removeFromTop (rowHeight);
    bpmLabel.setBounds (tempoRow.removeFromLeft (bpmWidth));
    syncLabel.setBounds (tempoRow.removeFromLeft (syncLabelWidth));
    syncSwitch.setBounds (tempoRow.removeFromLeft (syncSwitchWidth).reduced (0, 2));

    // The preset bar from the header's top right corner down to its selector, at the row's right end.
    const auto selectorArea = tempoRow.removeFromRight (PresetBar::selectorWidth).reduced (0, 1);
    presetBar.setBounds (juce::Rectangle<int>::leftTopRightBottom (selectorArea.getX(), 0, getWidth(), selectorArea.getBottom()));

    area.removeFromTop (gap);
    auto modeRow = area.removeFromTop (rowHeight);
    modeLabel.setBounds (modeRow.removeFromLeft (rowLabelWidth));
    modeRow.removeFromLeft (modeBoxIndent);
    modeBox.setBounds (modeRow.removeFromLeft (modeBoxWidth));

    for (auto* tap : { &tap1, &tap2 })
    {
        area.removeFromTop (gap);
        tap->setBounds (area.removeFromTop (rowHeight));
    }

    area.removeFromTop (gap);
    auto mixRow = area.removeFromTop (rowHeight);
    dryWetLabel.setBounds (mixRow.removeFromLeft (rowLabelWidth));
    dryWetSlider.setBounds (mixRow);
}

//==============================================================================
void OlvaAudioProcessorEditor::timerCallback()
{
    // The app shows its tempo as the processor will take it, audio running or not.
    if (audioProcessor.getAppTempo() != nullptr)
        bpmLabel.showTempoNow();
    else
        bpmLabel.show (audioProcessor.hostBpm.load());
}
}
