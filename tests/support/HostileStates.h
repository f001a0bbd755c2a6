// State blocks from outside, as the hostile-state tests hand them in by every door (the host, the
// preset selector, the Load command, olva-render's --preset): the blocks, and a processor whose
// values stand away from their defaults before each, with what must hold after it.

#pragma once

#include "TestHelpers.h"

#include <algorithm>
#include <cstring>

namespace olva::test
{
struct Hostile
{
    const char* name;
    std::string text;
    bool isPreset;                              // a document the processor takes, with the values it can use
    std::vector<const char*> notNumbers = {};   // the parameters it gives values that are not numbers
};

inline std::string repeated (std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

inline std::string manyAttributes (int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"\"";
    return text;
}

// JUCE's reader would loop for ever on the first three, or read past the end of the fourth, and
// runs out of stack on the deeply nested ones.
inline const Hostile blocks[] = {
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
inline const std::pair<const char*, float> before[] = { { "time1", 321.0f }, { "fb1", 20.0f }, { "fb2", 30.0f }, { "drywet", 40.0f }, { "pan1", 10.0f } };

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
