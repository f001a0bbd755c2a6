/*
 * Saves a processor's state, loads it into another one and compares the two by parameter values,
 * preset path and raw bytes. The tests rely on one block layout: a four-byte magic, a
 * little-endian length, the XML text and a closing zero byte, so nine bytes surround the text.
 * Damaged blocks must leave the processor exactly as it was, while documents that parse but fit
 * poorly are taken in part. Every case loads into a newly built processor, so nothing carries over
 * between cases.
 */
#include "TestHelpers.h"

using namespace olva;

using namespace olva::test;

namespace
{
juce::MemoryBlock stateOf (OlvaAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// An empty block arrives with size 0, which the "empty" case below depends on.
void restore (OlvaAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** The block with one byte replaced. */
juce::MemoryBlock withByte (juce::MemoryBlock block, size_t index, char byte)
{
    // The block came in by value, so the caller's own stays intact for further cases. The index is
    // not checked and must lie inside the block.
    static_cast<char*> (block.getData())[index] = byte;
    return block;
}

// An id left out here would drop out of every comparison made through valuesOf. The 13 ids match
// the number of children expected in a fresh document.
const char* const allIds[] = { "mode", "sync", "time1", "time2", "drywet", "note1", "subdiv1",
                               "pan1", "fb1", "note2", "subdiv2", "pan2", "fb2" };

std::map<juce::String, float> valuesOf (OlvaAudioProcessor& processor)
{
    std::map<juce::String, float> values;

    for (auto* id : allIds)
        values[id] = getParam (processor, id);

    return values;
}

// A parameter that already sits at its default cannot show whether a load restored it, so a
// changed default calls for a look at these values too.
void setNonDefaults (OlvaAudioProcessor& processor)
{
    const std::pair<const char*, float> changes[] = {
        { "mode", 0 },
        { "sync", 0 },
        { "time1", 777 },
        { "time2", 12 },
        { "drywet", 33 },
        { "note1", 5 },
        { "subdiv1", 3 },
        { "pan1", 25 },
        { "fb1", 99 },
        { "note2", 0 },
        { "subdiv2", 1 },
        { "pan2", -40 },
        { "fb2", 0 },
    };

    for (const auto& [id, value] : changes)
        setParam (processor, id, value);
}
}

TEST (State, FreshBlockIsWrappedXmlWithDefaultsAndAnEmptyPresetPath)
{
    OlvaAudioProcessor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const char*> (block.getData());

    // With fewer than nine bytes the unsigned subtractions below would wrap and the reads would
    // leave the block, so the test stops here.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The length field counts the text alone, without the eight header bytes and the closing zero.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_TRUE (xml->hasAttribute ("currentPresetFile"));
    EXPECT_EQ (xml->getStringAttribute ("currentPresetFile"), "");
    EXPECT_EQ (xml->getNumChildElements(), 13);

    const auto defaults = valuesOf (processor);

    // The lookup with at throws for an id that is not in the map, so a child with an unlisted id
    // fails the test.
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        EXPECT_FLOAT_EQ ((float) param->getDoubleAttribute ("value"), defaults.at (param->getStringAttribute ("id")))
            << param->getStringAttribute ("id");
}

TEST (State, RoundTripRestoresEveryValueAndThePathByteForByte)
{
    OlvaAudioProcessor source;
    setNonDefaults (source);
    source.presets.takeCurrentFromState ("/home/someone/Documents/olva presets/Slow.olva");
    const auto block = stateOf (source);

    OlvaAudioProcessor target;
    restore (target, block);

    EXPECT_EQ (valuesOf (target), valuesOf (source));
    EXPECT_EQ (target.presets.currentPath(), source.presets.currentPath());
    // Saving again must give identical bytes, which also catches differences in order or number
    // formatting that equal values would hide.
    EXPECT_EQ (stateOf (target), block);
}

TEST (State, UnusableBlocksChangeNothing)
{
    // The damaged blocks start from non-default values, so one that is accepted even in part shows
    // up against the fresh processor it is loaded into.
    const auto valid = [] { OlvaAudioProcessor p; setNonDefaults (p); return stateOf (p); }();
    const auto validText = juce::String::fromUTF8 (static_cast<const char*> (valid.getData()) + 8, (int) valid.getSize() - 9);

    // Each block breaks one thing. Eight bytes are a header without its text. The wrong magic
    // spells WC2! in little-endian order, one letter off. Index 40 is offset 32 in the text, the x
    // of the path, and 0xe9 there lacks the continuation bytes it announces. The second byte from
    // the end is the last one of the text, where 0xf2 opens a four-byte sequence that the closing
    // zero cuts short.
    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", blockWithText (validText.toStdString(), {}, 0x21324357) },
        { "zero length", blockWithText (validText.toStdString(), 0) },
        { "negative length", blockWithText (validText.toStdString(), -5) },
        { "not XML", blockWithText ("this is no document") },
        { "truncated XML", blockWithText (validText.substring (0, 100).toStdString()) },
        { "random bytes", [] { juce::MemoryBlock b (300); juce::Random r (5); r.fillBitsRandomly (b.getData(), b.getSize()); return b; }() },
        { "not UTF-8 inside", withByte (blockWithText (R"(<PARAMETERS currentPresetFile="/x.olva"><PARAM id="time1" value="20"/></PARAMETERS>)"), 40, '\xe9') },
        { "broken UTF-8 sequence at the end", withByte (valid, valid.getSize() - 2, '\xf2') },
        { "text after an instruction", blockWithText (R"(<PARAMETERS currentPresetFile="/x.olva"><?pi?>text</PARAMETERS>)") },
        { "text after a comment", blockWithText (R"(<PARAMETERS currentPresetFile="/x.olva"><!-- c --> text</PARAMETERS>)") },
    };

    for (const auto& c : cases)
    {
        OlvaAudioProcessor processor;
        // A path set beforehand reveals a load that clears it as well as one that replaces it. It
        // is part of the state, so it has to be set before the snapshot is taken.
        processor.presets.takeCurrentFromState ("/kept.olva");
        const auto before = stateOf (processor);

        restore (processor, c.block);
        EXPECT_EQ (stateOf (processor), before) << c.name;
        EXPECT_EQ (processor.presets.currentPath(), "/kept.olva") << c.name;
    }
}

// Too large a length is cut to the bytes present, unlike a zero or negative one, which is refused.
// With the closing zero gone, everything from byte 8 on is exactly the text.
TEST (State, LengthFieldBeyondTheBytesUsesWhatIsThere)
{
    OlvaAudioProcessor source;
    setNonDefaults (source);
    auto block = stateOf (source);
    block.setSize (block.getSize() - 1);   // no closing zero byte
    auto* lengthField = static_cast<juce::uint32*> (block.getData()) + 1;
    *lengthField = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 1000000);

    OlvaAudioProcessor target;
    restore (target, block);
    EXPECT_EQ (valuesOf (target), valuesOf (source));
}

// The path and the parameters are decided separately: the path follows the root's attribute
// whatever the tag, while the parameters also need a matching tag, compared without regard to
// case.
TEST (State, DocumentsThatDoNotQuiteFit)
{
    const auto defaults = [] { OlvaAudioProcessor p; return valuesOf (p); }();

    {
        SCOPED_TRACE ("foreign root: the path is taken, the parameters are kept");
        OlvaAudioProcessor processor;
        restore (processor, blockWithText (R"(<OTHER currentPresetFile="/x/a.olva"><PARAM id="time1" value="20"/></OTHER>)"));
        EXPECT_EQ (processor.presets.currentPath(), "/x/a.olva");
        EXPECT_EQ (valuesOf (processor), defaults);
    }
    {
        SCOPED_TRACE ("lower-case root tag is accepted");
        OlvaAudioProcessor processor;
        restore (processor, blockWithText (R"(<parameters currentPresetFile="/y.olva"><PARAM id="time1" value="20"/></parameters>)"));
        EXPECT_EQ (processor.presets.currentPath(), "/y.olva");
        EXPECT_EQ (getParam (processor, "time1"), 20.0f);
    }
    {
        SCOPED_TRACE ("no attribute: the path is cleared, the parameters restored");
        OlvaAudioProcessor processor;
        processor.presets.takeCurrentFromState ("/old.olva");
        restore (processor, blockWithText (R"(<PARAMETERS><PARAM id="fb2" value="75"/></PARAMETERS>)"));
        EXPECT_EQ (processor.presets.currentPath(), "");
        EXPECT_EQ (getParam (processor, "fb2"), 75.0f);
    }
    {
        SCOPED_TRACE ("unknown and missing PARAM children, out-of-range values");
        OlvaAudioProcessor processor;
        // Moved off its default first, so that the -100 expected below proves a reset and not an
        // untouched value.
        setParam (processor, "pan1", 30.0f);
        restore (processor, blockWithText (R"(<PARAMETERS currentPresetFile="">)"
                                           R"(<PARAM id="nonsense" value="3"/><PARAM id="time2" value="99999"/><PARAM id="note1" value="1"/>)"
                                           R"(</PARAMETERS>)"));
        EXPECT_EQ (getParam (processor, "time2"), 2000.0f);
        EXPECT_EQ (getParam (processor, "note1"), 1.0f);
        EXPECT_EQ (getParam (processor, "pan1"), -100.0f);   // missing: back to its default
        EXPECT_EQ (getParam (processor, "fb1"), 50.0f);
    }
}
