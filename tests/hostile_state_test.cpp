// State blocks from outside, through every door they come in by: the host, the preset selector,
// the Load command and olva-render's --preset. None may hang, crash or let a value that is not a
// number reach the processor.

#include "EditorTestAccess.h"
#include "TestHelpers.h"
#include "render/OlvaRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace olva;

using namespace olva::test;

namespace
{
struct Hostile
{
    const char* name;
    std::string text;
    bool isPreset;                              // a document the processor takes, with the values it can use
    std::vector<const char*> notNumbers = {};   // the parameters it gives values that are not numbers
};

std::string repeated (std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string manyAttributes (int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"\"";
    return text;
}

// JUCE's reader would loop for ever on the first three, or read past the end of the fourth, and
// runs out of stack on the deeply nested ones.
const Hostile blocks[] = {
    { "text after an instruction", R"(<PARAMETERS currentPresetFile="/x.olva"><?pi?>text</PARAMETERS>)", false },
    { "instructions around an element", "<?\?><R e=\"\"><?\?>M", false },
    { "text after a comment", R"(<PARAMETERS currentPresetFile="/x.olva"><!-- c --> text</PARAMETERS>)", false },
    { "not UTF-8", "<PARAMETERS currentPresetFile=\"/caf\xe9.olva\"><PARAM id=\"time1\" value=\"20\"/></PARAMETERS>", false },
    { "NaN", R"(<PARAMETERS><PARAM id="time1" value="nan"/><PARAM id="sync" value="0"/></PARAMETERS>)", true, { "time1" } },
    { "infinities and overflow", R"(<PARAMETERS><PARAM id="fb1" value="inf"/><PARAM id="drywet" value="-inf"/><PARAM id="pan1" value="1e999"/><PARAM id="sync" value="0"/></PARAMETERS>)", true, { "fb1", "drywet", "pan1" } },
    { "NaN under another tag", R"(<PARAMETERS><OTHER id="fb2" value="NaN"/><PARAM id="sync" value="0"/></PARAMETERS>)", true, { "fb2" } },
    { "nested 30000 deep", "<PARAMETERS currentPresetFile=\"\">" + repeated ("<a>", 30000) + repeated ("</a>", 30000) + "</PARAMETERS>", false },
    { "nested 65 deep, values first", R"(<PARAMETERS><PARAM id="sync" value="0"/>)" + repeated ("<a>", 64) + repeated ("</a>", 64) + "</PARAMETERS>", false },
    { "nested 30000 deep in quotes and comments",
      "<PARAMETERS>" + repeated ("<a b='/>'><!-- </a> -->", 30000) + repeated ("</a>", 30000) + "</PARAMETERS>", false },
    // Kept whole, these would be written back at every save, which then takes half a minute.
    { "many attributes and unknown elements",
      "<PARAMETERS" + manyAttributes (40000) + R"(><PARAM id="sync" value="0")" + manyAttributes (30000) + "/>"
          + repeated (R"(<PARAM id="other" value="1"/><PARAM id="sync" value="1"/>)", 2000) + "</PARAMETERS>",
      true },
};

/** Before each door is tried, these stand away from their defaults. An unusable block keeps them
    all; a usable one keeps those it gives a value that is not a number, and sets "sync" off. */
const std::pair<const char*, float> before[] = { { "time1", 321.0f }, { "fb1", 20.0f }, { "fb2", 30.0f }, { "drywet", 40.0f }, { "pan1", 10.0f } };

struct HostileStateFixture : ::testing::Test
{
    ScopedTemporaryHome home;
    juce::File folder = home.documents().getChildFile ("olva presets");
    OlvaAudioProcessor processor;

    void SetUp() override
    {
        processor.presets.takeCurrentFromState ({});
        setParam (processor, "sync", 1.0f);

        for (const auto& [id, value] : before)
            setParam (processor, id, value);
    }

    juce::File writePresetFile (const Hostile& block)
    {
        folder.createDirectory();
        const auto file = folder.getChildFile ("Hostile.olva");
        const auto bytes = blockWithText (block.text);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    void expectKeptAndFinite (const Hostile& block)
    {
        for (const auto& [id, value] : before)
        {
            const auto named = std::any_of (block.notNumbers.begin(), block.notNumbers.end(),
                                            [id = id] (const char* n) { return std::strcmp (n, id) == 0; });

            if (! block.isPreset || named)
            {
                EXPECT_EQ (getParam (processor, id), value) << id;
            }
        }

        EXPECT_EQ (getParam (processor, "sync"), block.isPreset ? 0.0f : 1.0f);
        EXPECT_TRUE (std::isfinite (processor.getTailLengthSeconds()));

        // Only the thirteen values and the preset path are kept, so a save stays small and quick.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        EXPECT_LT (saved.getSize(), 1024u);

        processor.prepareToPlay (48000.0, 512);
        const auto output = renderImpulse (processor, 0, 48000);

        for (const auto* channel : { &output.left, &output.right })
            for (const auto sample : *channel)
                ASSERT_TRUE (std::isfinite (sample));
    }
};
}

TEST_F (HostileStateFixture, FromTheHost)
{
    for (const auto& block : blocks)
    {
        SCOPED_TRACE (block.name);
        SetUp();
        const auto bytes = blockWithText (block.text);
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        expectKeptAndFinite (block);
    }
}

TEST_F (HostileStateFixture, FromThePresetSelectorAndTheLoadCommand)
{
    for (const bool throughSelector : { true, false })
    {
        for (const auto& block : blocks)
        {
            SCOPED_TRACE (juce::String (throughSelector ? "selector: " : "Load: ") + block.name);
            SetUp();
            const auto file = writePresetFile (block);
            OlvaAudioProcessorEditor editor (processor);

            if (throughSelector)
                EditorTestAccess { editor }.presetBar().selector.setSelectedId (1, juce::sendNotificationSync);
            else
                EditorTestAccess { editor }.presetBar().loadChosenFile (file);

            expectKeptAndFinite (block);
            EXPECT_EQ (processor.presets.currentPath(), file.getFullPathName());
        }
    }
}

TEST_F (HostileStateFixture, FromOlvaRender)
{
    juce::AudioBuffer<float> click (2, 4800);
    click.clear();
    click.setSample (0, 0, 1.0f);
    const auto input = home.getFile().getChildFile ("click.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (input), 48000.0, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (click, 0, click.getNumSamples());
    }

    for (const auto& block : blocks)
    {
        SCOPED_TRACE (block.name);
        const auto preset = writePresetFile (block);
        const auto output = home.getFile().getChildFile ("out.wav");
        juce::MemoryOutputStream out, err;
        RenderEnvironment environment { out, err, false, nullptr, {} };

        const auto status = runOlvaRender ({ "--force", "--preset", preset.getFullPathName(), input.getFullPathName(), output.getFullPathName() }, environment);
        EXPECT_EQ (status, block.isPreset ? 0 : 1) << err.toString();

        if (! block.isPreset)
        {
            EXPECT_TRUE (err.toString().contains ("is not an Olva preset")) << err.toString();
            continue;
        }

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
        ASSERT_NE (reader, nullptr);
        EXPECT_GT (reader->lengthInSamples, 4800);   // the tail rings out: its length is a number
        juce::AudioBuffer<float> written (2, (int) reader->lengthInSamples);
        reader->read (&written, 0, written.getNumSamples(), 0, true, true);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < written.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (written.getSample (channel, i))) << i;
    }
}
