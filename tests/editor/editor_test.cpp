#include "EditorTestAccess.h"
#include "TestHelpers.h"
#include "editor/Palette.h"

#include <thread>

using namespace olva;

using namespace olva::test;

namespace
{
/** A processor and its editor, in a HOME of their own. */
struct EditorFixture : ::testing::Test
{
    ScopedTemporaryHome home;
    std::unique_ptr<OlvaAudioProcessor> processor = std::make_unique<OlvaAudioProcessor>();
    std::unique_ptr<OlvaAudioProcessorEditor> editor = std::make_unique<OlvaAudioProcessorEditor> (*processor);

    EditorTestAccess access() { return { *editor }; }
};

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

/** Equal but for the rounding of the software renderer's blending. */
::testing::AssertionResult sameColour (juce::Colour actual, juce::Colour expected)
{
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

template <typename ButtonType>
juce::Image paintButtonImage (ButtonType& button, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, down);
    return image;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** What a slider draws at a point of its range (0 .. 1): the rightmost column in the track colour,
    the pixels in the body colour right of it, and the bright pixels in the text box. */
struct DrawnBar
{
    int end = -1, bodyPixels = 0, textBoxInk = 0;
};

DrawnBar drawnBar (juce::Slider& slider, double proportion)
{
    const auto before = slider.getValue();
    slider.setValue (slider.proportionOfLengthToValue (proportion), juce::dontSendNotification);
    const auto image = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
    slider.setValue (before, juce::dontSendNotification);

    DrawnBar bar;
    const auto textBoxLeft = slider.getWidth() - 58;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < textBoxLeft; ++x)
            if (sameColour (image.getPixelAt (x, y), olva::palette::sliderTrack))
                bar.end = juce::jmax (bar.end, x);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto colour = image.getPixelAt (x, y);

            if (x >= textBoxLeft)
                bar.textBoxInk += colour.getBrightness() > 0.6f ? 1 : 0;
            else if (x > bar.end)
                bar.bodyPixels += sameColour (colour, olva::palette::sliderBody) ? 1 : 0;
        }

    return bar;
}

juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys mods, int clicks)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, centre, now, clicks, false };
}
}

TEST_F (EditorFixture, ChildrenSitInTheirLayoutRectangles)
{
    auto a = access();
    const struct
    {
        const char* name;
        juce::Component& component;
        juce::Rectangle<int> bounds;
    } table[] = {
        { "save", a.presetBar().saveButton, { 568, 4, 24, 24 } },
        { "load", a.presetBar().loadButton, { 600, 4, 24, 24 } },
        { "delete", a.presetBar().deleteButton, { 632, 4, 24, 24 } },
        { "bpm", a.bpmLabel(), { 10, 49, 80, 26 } },
        { "sync label", a.syncLabel(), { 90, 49, 40, 26 } },
        { "sync switch", a.syncSwitch(), { 130, 51, 104, 22 } },
        { "preset box", a.presetBar().selector, { 450, 50, 200, 24 } },
        { "mode label", a.modeLabel(), { 10, 81, 70, 26 } },
        { "mode box", a.modeBox(), { 130, 81, 140, 26 } },
        { "tap 1", a.tap1().number, { 10, 113, 20, 26 } },
        { "note 1", a.tap1().note, { 30, 113, 138, 26 } },
        { "time 1", a.tap1().time, { 30, 113, 138, 26 } },
        { "subdiv 1", a.tap1().subdivision, { 190, 113, 86, 26 } },
        { "pan 1 label", a.tap1().panCaption, { 276, 113, 28, 26 } },
        { "pan 1 L", a.tap1().panLeft, { 304, 113, 4, 26 } },
        { "pan 1", a.tap1().pan, { 308, 113, 138, 26 } },
        { "pan 1 R", a.tap1().panRight, { 446, 113, 8, 26 } },
        { "feedback 1 label", a.tap1().feedbackCaption, { 454, 113, 58, 26 } },
        { "feedback 1", a.tap1().feedback, { 512, 113, 138, 26 } },
        { "tap 2", a.tap2().number, { 10, 145, 20, 26 } },
        { "note 2", a.tap2().note, { 30, 145, 138, 26 } },
        { "time 2", a.tap2().time, { 30, 145, 138, 26 } },
        { "subdiv 2", a.tap2().subdivision, { 190, 145, 86, 26 } },
        { "pan 2 label", a.tap2().panCaption, { 276, 145, 28, 26 } },
        { "pan 2 L", a.tap2().panLeft, { 304, 145, 4, 26 } },
        { "pan 2", a.tap2().pan, { 308, 145, 138, 26 } },
        { "pan 2 R", a.tap2().panRight, { 446, 145, 8, 26 } },
        { "feedback 2 label", a.tap2().feedbackCaption, { 454, 145, 58, 26 } },
        { "feedback 2", a.tap2().feedback, { 512, 145, 138, 26 } },
        { "dry/wet label", a.dryWetLabel(), { 10, 177, 70, 26 } },
        { "dry/wet", a.dryWetSlider(), { 80, 177, 570, 26 } },
    };

    for (const auto& row : table)
    {
        EXPECT_EQ (a.boundsInWindow (row.component), row.bounds) << row.name;
        EXPECT_TRUE (editor->isParentOf (&row.component)) << row.name;
    }

    // The window's parts: the preset bar, the tempo row's three, the mode's two, the tap rows, the
    // mix row's two, and the tooltip window.
    EXPECT_EQ (editor->getNumChildComponents(), 11);
    EXPECT_EQ (editor->getWidth(), 660);
    EXPECT_EQ (editor->getHeight(), 213);
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (EditorFixture, PaintsBackgroundHeaderAndTitle)
{
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    EXPECT_EQ (pixel (image, 300, 40), olva::palette::background);
    EXPECT_EQ (pixel (image, 5, 210), olva::palette::background);
    EXPECT_EQ (pixel (image, 0, 32), olva::palette::background);

    for (int x = 0; x < 660; ++x)
    {
        ASSERT_EQ (pixel (image, x, 0), olva::palette::header) << x;
        ASSERT_EQ (pixel (image, x, 31), olva::palette::header) << x;
    }

    int titlePixels = 0;

    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 560; ++x)
        {
            const auto bright = pixel (image, x, y).getBrightness() > 0.9f;

            if (x >= 12 && x < 112)
                titlePixels += bright ? 1 : 0;
            else
                ASSERT_FALSE (bright) << "title outside its box at " << x << ", " << y;
        }

    EXPECT_GT (titlePixels, 30);
}

TEST_F (EditorFixture, SyncSwitchShowsOnlyItsState)
{
    auto& toggle = access().syncSwitch();
    ASSERT_TRUE (toggle.getToggleState());
    EXPECT_TRUE (toggle.getClickingTogglesState());
    EXPECT_EQ (toggle.getButtonText(), "");

    const auto on = paintButtonImage (toggle, false, false);
    EXPECT_EQ (pixel (on, 10, 11), olva::palette::switchOnFill);
    EXPECT_EQ (pixel (on, 97, 10), olva::palette::switchKnob);   // knob at the right end
    EXPECT_EQ (pixel (on, 30, 1).getAlpha(), 0);                 // nothing above the pill
    EXPECT_TRUE (sameImage (on, paintButtonImage (toggle, true, true)));

    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (getParam (*processor, "sync"), 0.0f);

    const auto off = paintButtonImage (toggle, false, false);
    EXPECT_EQ (pixel (off, 95, 11), olva::palette::switchOffFill);
    EXPECT_EQ (pixel (off, 6, 10), olva::palette::switchKnob);   // knob at the left end
    EXPECT_TRUE (sameImage (off, paintButtonImage (toggle, true, false)));
    EXPECT_TRUE (sameImage (off, paintButtonImage (toggle, false, true)));

    // The 1-pixel outline straddles the pill's top edge at y 4, so half of it lies in the row above.
    EXPECT_TRUE (sameColour (pixel (on, 52, 3), olva::palette::switchOnLine.withAlpha ((juce::uint8) 0x80)));
    EXPECT_TRUE (sameColour (pixel (off, 52, 3), olva::palette::switchOffLine.withAlpha ((juce::uint8) 0x80)));

    // The word is white, in the middle.
    for (const auto* image : { &on, &off })
    {
        int white = 0;

        for (int y = 5; y < 17; ++y)
            for (int x = 36; x < 68; ++x)
                white += pixel (*image, x, y).getBrightness() > 0.9f ? 1 : 0;

        EXPECT_GT (white, 5);
    }
}

TEST_F (EditorFixture, PresetIconButtonsDrawTheirIconInTheStateColour)
{
    auto a = access();
    struct Kind
    {
        PresetIconButton& button;
        const char* name;
        juce::Point<int> solid, onlyHere;
    };
    const Kind kinds[] = {
        { a.presetBar().saveButton, "Preset speichern", { 12, 8 }, { 12, 8 } },
        { a.presetBar().loadButton, "Preset laden", { 6, 5 }, { 6, 5 } },
        { a.presetBar().deleteButton, "Preset loeschen", { 12, 7 }, { 7, 12 } },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        EXPECT_EQ (kind.button.getName(), kind.name);
        EXPECT_EQ (kind.button.getButtonText(), kind.name);
        EXPECT_EQ (kind.button.getTooltip(), kind.name);

        const struct
        {
            bool highlighted, down;
            juce::Colour colour;
        } states[] = {
            { false, false, olva::palette::iconAtRest },
            { true, false, olva::palette::iconHighlighted },
            { false, true, olva::palette::iconPressed },
            { true, true, olva::palette::iconPressed },
        };

        for (const auto& state : states)
            EXPECT_TRUE (sameColour (pixel (paintButtonImage (kind.button, state.highlighted, state.down), kind.solid.x, kind.solid.y), state.colour));

        for (const auto& other : kinds)
        {
            const auto covered = pixel (paintButtonImage (other.button, false, false), kind.onlyHere.x, kind.onlyHere.y).getAlpha() > 0x80;
            EXPECT_EQ (covered, &other.button == &kind.button) << "pixel of " << kind.name << " in " << other.name;
        }
    }

    PresetIconButton unknown (static_cast<PresetIconButton::IconKind> (7));
    EXPECT_EQ (unknown.getName(), "Preset loeschen");
    EXPECT_EQ (unknown.getIconKind(), PresetIconButton::deleteIcon);

    ASSERT_NE (a.tooltipWindow(), nullptr);
    EXPECT_EQ (a.tooltipWindow()->getParentComponent(), editor.get());
}

// Each label as the window shows it: its text drawn in its colour inside the label's own 5-pixel
// margins, and no editor on a double-click. The justification is checked as it is set: "Sync",
// "Pan" and "Feedback" fill their cells, so where they are drawn does not show it. The "L" and "R"
// cells are 4 and 8 pixels wide, narrower than those margins, so nothing of them is drawn; their
// colour too is checked as it is set.
TEST_F (EditorFixture, LabelsShowTheirTextInTheirColour)
{
    auto a = access();
    using J = juce::Justification;
    const juce::Colour caption = olva::palette::caption, side = olva::palette::panSide;
    const struct
    {
        juce::Label& label;
        const char* text;
        int justification;
        juce::Colour colour;
        bool drawn;
    } table[] = {
        { a.modeLabel(), "Modus", J::centredLeft, caption, true },
        { a.dryWetLabel(), "Dry/Wet", J::centredLeft, caption, true },
        { a.syncLabel(), "Sync", J::centredRight, caption, true },
        { a.tap1().number, "1", J::centredLeft, caption, true },
        { a.tap2().number, "2", J::centredLeft, caption, true },
        { a.tap1().panCaption, "Pan", J::centredRight, caption, true },
        { a.tap2().panCaption, "Pan", J::centredRight, caption, true },
        { a.tap1().panLeft, "L", J::centred, side, false },
        { a.tap1().panRight, "R", J::centred, side, false },
        { a.tap2().panLeft, "L", J::centred, side, false },
        { a.tap2().panRight, "R", J::centred, side, false },
        { a.tap1().feedbackCaption, "Feedback", J::centredRight, caption, true },
        { a.tap2().feedbackCaption, "Feedback", J::centredRight, caption, true },
    };

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.text);
        EXPECT_EQ (row.label.getText(), row.text);
        EXPECT_EQ (row.label.getJustificationType().getFlags(), row.justification);

        // The drawn text: every pixel brighter than the background, and the brightest of them.
        const auto bounds = a.boundsInWindow (row.label);
        int inkLeft = bounds.getRight(), inkRight = bounds.getX() - 1;
        juce::Colour brightest = olva::palette::background;

        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
            for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            {
                const auto colour = pixel (image, x, y);

                if (colour.getBrightness() > olva::palette::background.getBrightness() + 0.1f)
                {
                    inkLeft = juce::jmin (inkLeft, x);
                    inkRight = juce::jmax (inkRight, x);
                    brightest = colour.getBrightness() > brightest.getBrightness() ? colour : brightest;
                }
            }

        if (row.drawn)
        {
            ASSERT_LE (inkLeft, inkRight) << "nothing drawn";
            EXPECT_TRUE (sameColour (brightest, row.colour));
            EXPECT_GE (inkLeft - bounds.getX(), 5);
            EXPECT_GE (bounds.getRight() - 1 - inkRight, 5);
        }
        else
        {
            EXPECT_GT (inkLeft, inkRight) << "drawn from " << inkLeft << " to " << inkRight;
            EXPECT_EQ (row.label.findColour (juce::Label::textColourId), row.colour);
        }

        static_cast<juce::Component&> (row.label).mouseDoubleClick (mouseEventOn (row.label, {}, 2));
        EXPECT_EQ (row.label.getCurrentTextEditor(), nullptr);
    }
}

TEST_F (EditorFixture, BoxesListTheChoicesAndFollowTheParameters)
{
    auto a = access();
    const auto items = [] (juce::ComboBox& box) {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            EXPECT_EQ (box.getItemId (i), i + 1);
            texts.add (box.getItemText (i));
        }
        return texts;
    };

    const juce::StringArray notes { "1", "1/2", "1/4", "1/8", "1/16", "1/32" }, subdivisions { "Straight", "Dot", "Triplet", "None" };
    EXPECT_EQ (items (a.modeBox()), juce::StringArray ({ "Ping-Pong", "Dual" }));
    EXPECT_EQ (items (a.tap1().note), notes);
    EXPECT_EQ (items (a.tap2().note), notes);
    EXPECT_EQ (items (a.tap1().subdivision), subdivisions);
    EXPECT_EQ (items (a.tap2().subdivision), subdivisions);

    EXPECT_EQ (a.modeBox().getText(), "Dual");
    EXPECT_EQ (a.tap1().note.getText(), "1/8");
    EXPECT_EQ (a.tap2().note.getText(), "1/4");
    EXPECT_EQ (a.tap1().subdivision.getText(), "Triplet");
    EXPECT_EQ (a.tap2().subdivision.getText(), "Straight");
    EXPECT_EQ (a.presetBar().selector.getText(), "");
    EXPECT_EQ (a.presetBar().selector.getTextWhenNothingSelected(), "Preset");

    a.modeBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (getParam (*processor, "mode"), 0.0f);
    a.tap1().note.setSelectedId (6, juce::sendNotificationSync);
    EXPECT_EQ (getParam (*processor, "note1"), 5.0f);

    setParam (*processor, "subdiv2", 3.0f);
    EXPECT_EQ (a.tap2().subdivision.getText(), "None");
}

TEST_F (EditorFixture, SlidersDrawTheirValueAndResetToTheirDefaults)
{
    auto a = access();
    const struct
    {
        juce::Slider& slider;
        const char* id;
        const char* suffix;
        double defaultValue, other;
    } table[] = {
        { a.tap1().time, "time1", " ms", 500.0, 1234.0 },
        { a.tap1().pan, "pan1", " %", -100.0, 20.0 },
        { a.tap1().feedback, "fb1", " %", 50.0, 75.0 },
        { a.tap2().time, "time2", " ms", 1000.0, 80.0 },
        { a.tap2().pan, "pan2", " %", 100.0, -3.0 },
        { a.tap2().feedback, "fb2", " %", 50.0, 0.0 },
        { a.dryWetSlider(), "drywet", " %", 50.0, 100.0 },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.id);
        auto& slider = row.slider;
        EXPECT_TRUE (slider.isTextBoxEditable());
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), juce::String (row.defaultValue, 0) + row.suffix);

        // Drawn as a bar in the track colour that grows from the left with the value, on the
        // body colour, left of the 58-pixel text box that shows the value.
        const auto low = drawnBar (slider, 0.25), high = drawnBar (slider, 0.75);
        EXPECT_GT (low.end, 0);
        EXPECT_GT (high.end, low.end);
        EXPECT_LT (high.end, slider.getWidth() - 58);
        EXPECT_GT (high.bodyPixels, 0);
        EXPECT_GT (high.textBoxInk, 0);

        setParam (*processor, row.id, (float) row.other);
        slider.mouseDoubleClick (mouseEventOn (slider, {}, 2));
        EXPECT_EQ (getParam (*processor, row.id), (float) row.defaultValue);

        setParam (*processor, row.id, (float) row.other);
        slider.mouseDown (mouseEventOn (slider, juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier), 1));
        slider.mouseUp (mouseEventOn (slider, juce::ModifierKeys::altModifier, 1));
        EXPECT_EQ (getParam (*processor, row.id), (float) row.defaultValue);
    }

    // Typing into a text box sets the parameter, clamped to its range.
    a.tap1().feedback.setValue (a.tap1().feedback.getValueFromText ("250 %"), juce::sendNotificationSync);
    EXPECT_EQ (getParam (*processor, "fb1"), 100.0f);
}

TEST_F (EditorFixture, TempoReadOutAndSyncControlsFollowTheProcessor)
{
    auto a = access();
    const auto syncShown = [&a] (bool sync) {
        return a.tap1().note.isVisible() == sync && a.tap2().note.isVisible() == sync
               && a.tap1().time.isVisible() == ! sync && a.tap2().time.isVisible() == ! sync
               && a.bpmLabel().findColour (juce::Label::textColourId) == (sync ? olva::palette::tempoActive : olva::palette::tempoDimmed);
    };

    EXPECT_TRUE (syncShown (true));
    pumpMessages (300);
    EXPECT_EQ (a.bpmLabel().getText(), "120 BPM");

    // Host automation, from the audio thread: shown with the next message.
    processor->hostBpm = 87;
    std::thread ([this] { setParam (*processor, "sync", 0.0f); }).join();
    pumpMessages (50);
    EXPECT_TRUE (syncShown (false));
    pumpMessages (300);
    EXPECT_EQ (a.bpmLabel().getText(), "87 BPM");

    // On the message thread, at once.
    setParam (*processor, "sync", 1.0f);
    EXPECT_TRUE (syncShown (true));

    // Hidden controls keep following their parameters.
    setParam (*processor, "time1", 321.0f);
    EXPECT_EQ (a.tap1().time.getValue(), 321.0);
}

/** The app's window: its processor follows the app's tempo, with sources of the test's own. */
struct EditorInTheAppFixture : ::testing::Test
{
    ScopedTemporaryHome home;
    std::unique_ptr<OlvaAudioProcessor> processor = [] {
        auto made = std::make_unique<OlvaAudioProcessor>();
        made->useAppTempo (std::make_unique<TempoSources>());
        return made;
    }();
    TempoSources& tempo = static_cast<TempoSources&> (*processor->getAppTempo());
    std::unique_ptr<OlvaAudioProcessorEditor> editor = std::make_unique<OlvaAudioProcessorEditor> (*processor);
    TempoReadout& readout = EditorTestAccess { *editor }.tempoReadout();

    juce::MouseEvent dragBy (int pixelsDown)
    {
        auto event = mouseEventOn (readout, juce::ModifierKeys::leftButtonModifier, 1);
        return event.withNewPosition (event.mouseDownPosition + juce::Point<float> (0.0f, (float) pixelsDown));
    }
};

// In the app the read-out sets the tempo: dragged, wheeled, typed and tapped, in whole BPM.
TEST_F (EditorInTheAppFixture, TheReadOutSetsTheTempo)
{
    EXPECT_EQ (readout.getText(), "120 BPM");
    EXPECT_EQ (readout.getTooltip(), "Tempo set here: drag, type or tap T");
    EXPECT_TRUE (readout.isEditableOnDoubleClick());

    // Up is faster, TempoReadout::pixelsPerBpm pixels a BPM.
    readout.mouseDown (mouseEventOn (readout, juce::ModifierKeys::leftButtonModifier, 1));
    readout.mouseDrag (dragBy (-10 * TempoReadout::pixelsPerBpm));
    EXPECT_EQ (tempo.setTempo(), 130.0);
    readout.mouseDrag (dragBy (5 * TempoReadout::pixelsPerBpm + 2));
    EXPECT_EQ (tempo.setTempo(), 115.0);
    EXPECT_EQ (readout.getText(), "115 BPM");

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;
    readout.mouseWheelMove (mouseEventOn (readout, {}, 0), wheel);
    EXPECT_EQ (tempo.setTempo(), 116.0);
    wheel.deltaY = -0.2f;
    readout.mouseWheelMove (mouseEventOn (readout, {}, 0), wheel);
    readout.mouseWheelMove (mouseEventOn (readout, {}, 0), wheel);
    EXPECT_EQ (tempo.setTempo(), 114.0);

    // Typed: a tempo from 30 to 300 is taken, anything else leaves it as it was.
    for (const auto& [typed, expected] : { std::pair { "97", 97.0 }, { "500", 97.0 }, { "29", 97.0 }, { "abc", 97.0 }, { "", 97.0 }, { "72.5", 72.5 } })
    {
        readout.showEditor();
        ASSERT_NE (readout.getCurrentTextEditor(), nullptr);
        readout.getCurrentTextEditor()->setText (typed, juce::dontSendNotification);
        readout.hideEditor (false);
        EXPECT_EQ (tempo.setTempo(), expected) << typed;
    }

    EXPECT_EQ (readout.getText(), "72 BPM");   // as the processor takes it: rounded half to even

    // Tapped: T reaches the read-out wherever the window has the keyboard.
    readout.tap (100.0);
    readout.tap (100.6);
    EXPECT_NEAR (tempo.setTempo(), 100.0, 1.0e-9);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('t')));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('x')));
}

TEST_F (EditorInTheAppFixture, TheReadOutShowsWhereTheTempoComesFromAndOffersTheSources)
{
    const auto items = [this] {
        juce::StringArray shown;
        const auto menu = readout.menu();
        for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
            shown.add (item.getItem().text + (item.getItem().isTicked ? " [x]" : ""));
        return shown;
    };

    EXPECT_EQ (items(), (juce::StringArray { "Ableton Link", "Follow JACK transport [x]", juce::String::fromUTF8 ("Set tempo\xe2\x80\xa6") }));

    tempo.transport = 100.0;
    pumpMessages (300);
    EXPECT_EQ (readout.getText(), "100 BPM");
    EXPECT_EQ (readout.getTooltip(), "Tempo from JACK transport");

    tempo.session = 133.0;
    tempo.linked = true;
    pumpMessages (300);
    EXPECT_EQ (readout.getText(), "133 BPM");
    EXPECT_EQ (readout.getTooltip(), "Tempo from Ableton Link, 2 peers");
    EXPECT_EQ (items()[0], "Ableton Link (2 peers) [x]");
}

// In a plug-in the host's tempo rules: the read-out only shows it.
TEST_F (EditorFixture, InAPlugInTheReadOutOnlyShowsTheHostsTempo)
{
    auto& readout = access().tempoReadout();
    EXPECT_FALSE (readout.isEditableOnDoubleClick());
    EXPECT_EQ (readout.menu().getNumItems(), 0);

    readout.mouseDown (mouseEventOn (readout, juce::ModifierKeys::leftButtonModifier, 1));
    readout.mouseDrag (mouseEventOn (readout, juce::ModifierKeys::leftButtonModifier, 1).withNewPosition (juce::Point<float> (10.0f, -200.0f)));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('t')));
    EXPECT_EQ (readout.getText(), "120 BPM");
    EXPECT_EQ (readout.getTooltip(), "");
}

// An editor destroyed while its 250 ms timer is due must not be called back: such a call would
// read the freed editor. Nothing is left to look at afterwards, so this test proves its point under
// AddressSanitizer (scripts/check-sanitizers), which reports the use of freed memory.
TEST (Editor, DestroyedWhileItsTimerIsDueIsCleanUnderAddressSanitizer)
{
    ScopedTemporaryHome home;
    OlvaAudioProcessor processor;
    juce::Random random (3);

    for (int i = 0; i < 16; ++i)
    {
        auto editor = std::make_unique<OlvaAudioProcessorEditor> (processor);
        pumpMessages (240 + random.nextInt (20));
        editor.reset();
        pumpMessages (random.nextInt (5));
    }

    pumpMessages (300);
}
