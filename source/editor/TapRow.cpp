#include "TapRow.h"

#include "Palette.h"

namespace olva
{
namespace
{
    constexpr int numberWidth = 20;
    constexpr int columnWidth = 138;   // the note box or time slider, pan and feedback
    constexpr int beforeSubdivision = 22;
    constexpr int subdivisionWidth = 86;
    constexpr int panCaptionWidth = 28;
    constexpr int panLeftWidth = 4;
    constexpr int panRightWidth = 8;
    constexpr int feedbackCaptionWidth = 58;

    const auto left = juce::Justification::centredLeft;
    const auto right = juce::Justification::centredRight;
    const auto centred = juce::Justification::centred;
}

TapRow::TapRow (const TapParameters& tap, juce::AudioParameterBool& sync)
    : number (juce::String (tap.number), left, palette::caption),
      note (tap.note),
      time (tap.time),
      subdivision (tap.subdivision),
      panCaption (tap.pan.caption, right, palette::caption),
      panLeft ("L", centred, palette::panSide),
      pan (tap.pan),
      panRight ("R", centred, palette::panSide),
      feedbackCaption (tap.feedback.caption, right, palette::caption),
      feedback (tap.feedback),
      syncFollower (sync, [this] (float value) { showSync (value >= 0.5f); })
{
    // The row paints nothing of its own, and the window's clicks between its controls stay the window's.
    setInterceptsMouseClicks (false, true);

    for (auto* control : std::initializer_list<juce::Component*> { &number, &note, &time, &subdivision, &panCaption, &panLeft,
                                                                   &pan, &panRight, &feedbackCaption, &feedback })
        addAndMakeVisible (control);

    syncFollower.sendInitialUpdate();
}

void TapRow::resized()
{
    auto row = getLocalBounds();
    number.setBounds (row.removeFromLeft (numberWidth));

    const auto timeColumn = row.removeFromLeft (columnWidth);
    note.setBounds (timeColumn);
    time.setBounds (timeColumn);

    row.removeFromLeft (beforeSubdivision);
    subdivision.setBounds (row.removeFromLeft (subdivisionWidth));
    panCaption.setBounds (row.removeFromLeft (panCaptionWidth));
    panLeft.setBounds (row.removeFromLeft (panLeftWidth));
    pan.setBounds (row.removeFromLeft (columnWidth));
    panRight.setBounds (row.removeFromLeft (panRightWidth));
    feedbackCaption.setBounds (row.removeFromLeft (feedbackCaptionWidth));
    feedback.setBounds (row.removeFromLeft (columnWidth));
}

void TapRow::showSync (bool sync)
{
    note.setVisible (sync);
    time.setVisible (! sync);
}
}
