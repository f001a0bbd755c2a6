/*
 * Checks the processor's parameters from two sides: as a host reads them, through JUCE's parameter
 * objects and normalised values, and in plain units through `setParam` and `getParam`. A table of
 * expected ids, names, defaults and ranges drives the first test. The later ones cover rounding,
 * clamping, normalisation and values that are not numbers, and the last asks which bus layouts are
 * accepted. Each test builds its own processor, so nothing set in one test reaches another.
 */
#include "TestHelpers.h"

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

using namespace olva;

using namespace olva::test;

namespace
{
// One expected parameter. A row's place in the table is also the index a host must see, so
// reordering rows changes what is tested.
struct ParameterRow
{
    const char* id;
    const char* name;
    // In plain units, not normalised. For a choice it is the zero-based index into `choices`: 3
    // for "note1" means "1/8".
    float defaultValue;
    float start, end;
    // Empty for parameters that are not a choice, and the test relies on that to tell the two
    // kinds apart.
    juce::StringArray choices;
};

// clang-format off
const ParameterRow parameterTable[] = {
    { "mode",    "Modus",          1.0f,    0.0f,    1.0f, { "Ping-Pong", "Dual" } },
    { "sync",    "Tempo-Sync",     1.0f,    0.0f,    1.0f, {} },
    { "time1",   "Time 1 [ms]",    500.0f,  10.0f,   2000.0f, {} },
    { "time2",   "Time 2 [ms]",    1000.0f, 10.0f,   2000.0f, {} },
    { "drywet",  "Dry/Wet [%]",    50.0f,   0.0f,    100.0f, {} },
    { "note1",   "Notenart 1",     3.0f,    0.0f,    5.0f, { "1", "1/2", "1/4", "1/8", "1/16", "1/32" } },
    { "subdiv1", "Betonung 1",     2.0f,    0.0f,    3.0f, { "Straight", "Dot", "Triplet", "None" } },
    { "pan1",    "Pan 1 [%]",      -100.0f, -100.0f, 100.0f, {} },
    { "fb1",     "Feedback 1 [%]", 50.0f,   0.0f,    100.0f, {} },
    { "note2",   "Notenart 2",     2.0f,    0.0f,    5.0f, { "1", "1/2", "1/4", "1/8", "1/16", "1/32" } },
    { "subdiv2", "Betonung 2",     0.0f,    0.0f,    3.0f, { "Straight", "Dot", "Triplet", "None" } },
    { "pan2",    "Pan 2 [%]",      100.0f,  -100.0f, 100.0f, {} },
    { "fb2",     "Feedback 2 [%]", 50.0f,   0.0f,    100.0f, {} },
};
// clang-format on
}

TEST (Parameters, HostSeesTheTableInOrderWithDefaultsAndRanges)
{
    OlvaAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // An assertion that ends the test, because the loop below indexes both the table and this list
    // from 0 to 12.
    ASSERT_EQ (parameters.size(), 13);

    for (int index = 0; index < 13; ++index)
    {
        const auto& row = parameterTable[index];
        SCOPED_TRACE (row.id);

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterIndex(), index);
        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getVersionHint(), 0);
        // The value in force on a fresh processor and the declared default are separate things, so
        // both are compared with the row. The declared default is normalised and has to be
        // converted back: 0.5 for "drywet" becomes 50.
        EXPECT_FLOAT_EQ (getParam (processor, row.id), row.defaultValue);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, row.start);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, row.end);

        // The list is compared with its order, since a choice's value is an index into it. A
        // parameter that is not a choice must have an empty list in its row, so a choice that
        // turned into a plain number fails here.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            EXPECT_EQ (choice->choices, row.choices);
        else
            EXPECT_TRUE (row.choices.isEmpty());

        // Runs for every row, so "sync" must be an on/off parameter and no other row may be one.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr, row.id == juce::String ("sync"));
    }
}

TEST (Parameters, NumbersAreWholeClampedAndLinear)
{
    OlvaAudioProcessor processor;

    // 250.6 shows rounding to the nearest whole number; cutting off the fraction would give 250.
    setParam (processor, "time1", 250.6f);
    EXPECT_EQ (getParam (processor, "time1"), 251.0f);

    // Values beyond one end of a range and the end they must stop at. The ends are whole numbers,
    // so rounding does not blur the exact comparison.
    const struct
    {
        const char* id;
        float set, expected;
    } clamped[] = {
        { "time1", 5.0f, 10.0f },
        { "time2", 5000.0f, 2000.0f },
        { "pan1", -300.0f, -100.0f },
        { "pan2", 300.0f, 100.0f },
        { "drywet", 150.0f, 100.0f },
        { "fb1", -5.0f, 0.0f },
    };

    for (const auto& c : clamped)
    {
        setParam (processor, c.id, c.set);
        EXPECT_EQ (getParam (processor, c.id), c.expected) << c.id;
    }

    // Half of the normalised range must land on the middle of the plain one: 10 + 0.5 * 1990 =
    // 1005 for the times. A skewed range would land elsewhere.
    const struct
    {
        const char* id;
        float atHalf;
    } linear[] = {
        { "time1", 1005.0f },
        { "time2", 1005.0f },
        { "pan1", 0.0f },
        { "pan2", 0.0f },
        { "drywet", 50.0f },
        { "fb1", 50.0f },
        { "fb2", 50.0f },
    };

    for (const auto& c : linear)
        EXPECT_EQ (processor.apvts.getParameter (c.id)->convertFrom0to1 (0.5f), c.atHalf) << c.id;

    // Index 1 of 4 is 1/3 when normalised, which a float cannot hold exactly, so the way back has
    // to round to the right index.
    for (int index = 0; index < 4; ++index)
    {
        setParam (processor, "subdiv1", (float) index);
        EXPECT_EQ (getParam (processor, "subdiv1"), (float) index);
    }
}

// The LV2 ports' short way to a number's normalised value is JUCE's way, to the bit: steps,
// halves either side, ends, beyond them, infinities and the smallest numbers.
TEST (Parameters, ANumbersNormalisedValueIsJucesOwn)
{
    OlvaAudioProcessor processor;
    auto checked = 0;

    for (auto* parameter : processor.getParameters())
    {
        const auto* number = dynamic_cast<const NumberParameter*> (parameter);

        if (number == nullptr)
            continue;

        // Walks from 3 below the range to 3 above it, 7 to 2003 for the times. Steps of 0.25 are
        // exact in a float at this size, so the walk hits each half where rounding changes over,
        // and `nextafter` adds the closest float on either side.
        const auto& range = number->getNormalisableRange();
        std::vector<float> values { -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::denorm_min(), 0.0f, -0.0f, 1.0e-30f };

        for (auto v = range.start - 3.0f; v <= range.end + 3.0f; v += 0.25f)
            for (const auto near : { std::nextafter (v, -1.0e9f), v, std::nextafter (v, 1.0e9f) })
                values.push_back (near);

        // Compares bit patterns because 0.0f and -0.0f are equal as floats and a difference in
        // sign would go unseen.
        for (const auto v : values)
            EXPECT_EQ (std::bit_cast<uint32_t> (number->normalisedOf (v)), std::bit_cast<uint32_t> (number->convertTo0to1 (v)))
                << number->getParameterID() << " at " << v;

        ++checked;
    }

    // Guards against a loop that checked nothing: the two times, dry/wet, two pans and two
    // feedbacks make 7.
    EXPECT_EQ (checked, 7);
}

// A host's value that is not a number (a VST3 setParamNormalized of NaN, an LV2 patch:Set with a
// NaN float) leaves every parameter as it was, as a restored state's does; the ends of the range
// still limit an infinity.
TEST (Parameters, AValueThatIsNoNumberLeavesTheParameterAsItWas)
{
    OlvaAudioProcessor processor;

    for (auto* parameter : processor.getParameters())
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto id = ranged.getParameterID();
        // Starts from the top end, so a NaN that was turned into 0 shows as a change.
        ranged.setValueNotifyingHost (1.0f);

        ranged.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (ranged.getValue(), 1.0f) << id;
        // The tree keeps its own plain value beside the parameter's normalised one, so both have
        // to be checked.
        EXPECT_EQ (processor.apvts.getRawParameterValue (id)->load(), ranged.convertFrom0to1 (1.0f)) << id;

        static_cast<juce::AudioProcessorParameter&> (ranged).setValue (std::numeric_limits<float>::quiet_NaN());   // as a host sets it, unnotified
        EXPECT_EQ (ranged.getValue(), 1.0f) << id;

        // The on/off parameter is left out of the infinity check; the others must come to rest at
        // the bottom of their range.
        if (dynamic_cast<juce::AudioParameterBool*> (parameter) == nullptr)
        {
            ranged.setValueNotifyingHost (-std::numeric_limits<float>::infinity());
            EXPECT_EQ (ranged.getValue(), 0.0f) << id;
        }
    }

    // Saved after every parameter has been offered NaN. The bytes are searched as text, so a
    // parameter id containing "nan" would also trip this check.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_FALSE (saved.toString().containsIgnoreCase ("nan"));
}

// A mono output is refused: see Host.TheVst3OnAMonoTrackInArdourPlaysTheDelay for why.
TEST (Processor, AcceptsStereoOutFromStereoOrMono)
{
    using Set = juce::AudioChannelSet;
    const struct
    {
        const char* name;
        Set in, out;
        bool accepted;
    } cases[] = {
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), true },
        { "mono to mono", Set::mono(), Set::mono(), false },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "none to stereo", Set::disabled(), Set::stereo(), false },
        { "stereo to none", Set::stereo(), Set::disabled(), false },
        { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), false },
        { "LCR to LCR", Set::createLCR(), Set::createLCR(), false },
    };

    // One processor serves all cases, because asking whether a layout is supported does not change
    // the layout in use.
    OlvaAudioProcessor processor;

    for (const auto& c : cases)
    {
        // Built anew for each case, since `add` appends and a reused layout would gather buses.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}
