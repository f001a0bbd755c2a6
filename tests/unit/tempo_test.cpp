#include "TestHelpers.h"
#include "engine/TapDelayFormula.h"

using namespace olva;

using namespace olva::test;

namespace
{
void processEmptyBlock (OlvaAudioProcessor& processor, juce::MidiBuffer& midi, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    processor.processBlock (buffer, midi);
}

juce::MidiMessage tempoEvent (int microsecondsPerQuarterNote)
{
    return juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarterNote);
}
}

TEST (Tempo, PlayHeadTempoIsRoundedHalfToEvenAndClamped)
{
    const struct
    {
        double bpm;
        int expected;
    } cases[] = {
        { 128.4, 128 },
        { 120.5, 120 },
        { 121.5, 122 },
        { 20.0, 30 },
        { 999.0, 300 },
        { 0.0, 30 },
        { -50.0, 30 },
        // Beyond what an int holds: limited before it is rounded.
        { 2147483648.0, 300 },
        { 3.0e9, 300 },
        { 1.0e308, 300 },
        { -1.0e308, 30 },
    };

    for (const auto& c : cases)
    {
        auto processor = makePreparedProcessor();
        FixedTempoPlayHead playHead;
        playHead.bpm = c.bpm;
        processor->setPlayHead (&playHead);

        juce::MidiBuffer midi;
        processEmptyBlock (*processor, midi);
        EXPECT_EQ (processor->hostBpm.load(), c.expected) << c.bpm << " BPM";
        processor->setPlayHead (nullptr);
    }
}

TEST (Tempo, MidiTempoEventsOverridePlayHeadAndLastOneWins)
{
    auto processor = makePreparedProcessor();
    FixedTempoPlayHead playHead;
    playHead.bpm = 140.0;
    processor->setPlayHead (&playHead);

    juce::MidiBuffer midi;
    processEmptyBlock (*processor, midi);
    EXPECT_EQ (processor->hostBpm.load(), 140);

    midi.addEvent (tempoEvent (600000), 3);   // 100 BPM beats the play head
    processEmptyBlock (*processor, midi);
    EXPECT_EQ (processor->hostBpm.load(), 100);

    midi.clear();
    midi.addEvent (tempoEvent (500000), 10);    // 120 BPM
    midi.addEvent (tempoEvent (1000000), 20);   // then 60 BPM: the last event counts
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 30);
    processEmptyBlock (*processor, midi);
    EXPECT_EQ (processor->hostBpm.load(), 60);

    midi.clear();
    midi.addEvent (tempoEvent (0), 0);   // zero is skipped: the play head's tempo stays
    processEmptyBlock (*processor, midi);
    EXPECT_EQ (processor->hostBpm.load(), 140);

    midi.clear();
    midi.addEvent (tempoEvent (100000), 0);    // 600 BPM clamps to 300
    processEmptyBlock (*processor, midi, 0);   // even a block of no samples follows the tempo
    EXPECT_EQ (processor->hostBpm.load(), 300);
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST (Tempo, LastTempoStaysWhenNoneArrives)
{
    auto processor = makePreparedProcessor();
    juce::MidiBuffer midi;

    processEmptyBlock (*processor, midi);
    EXPECT_EQ (processor->hostBpm.load(), 120);

    FixedTempoPlayHead playHead;
    playHead.bpm = 90.0;
    processor->setPlayHead (&playHead);
    processEmptyBlock (*processor, midi);

    playHead.bpm.reset();   // the play head stops reporting a tempo
    processEmptyBlock (*processor, midi);
    EXPECT_EQ (processor->hostBpm.load(), 90);

    // A tempo that is no number is none.
    for (const auto bpm : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        playHead.bpm = bpm;
        processEmptyBlock (*processor, midi);
        EXPECT_EQ (processor->hostBpm.load(), 90) << bpm;
    }

    processor->setPlayHead (nullptr);
    processor->releaseResources();
    processor->prepareToPlay (44100.0, 256);
    processEmptyBlock (*processor, midi);
    EXPECT_EQ (processor->hostBpm.load(), 90);
}

namespace
{
struct TapTimeCase
{
    const char* name;
    bool sync;
    int bpm;
    int note, subdivision;
    float timeMs;
    double sampleRate;
    double expectedSamples;
};

// clang-format off
const TapTimeCase tapTimeCases[] = {
    { "120 BPM 1/8 Triplet",        true,  120, 3, 2, 500.0f,  44100.0, 7350.0 },
    { "120 BPM 1/4 Straight",       true,  120, 2, 0, 500.0f,  44100.0, 22050.0 },
    { "free 500 ms Straight",       false, 120, 3, 0, 500.0f,  44100.0, 22050.0 },
    { "free 400 ms Dot",            false, 120, 3, 1, 400.0f,  44100.0, 26460.0 },
    { "free 400 ms Triplet",        false, 120, 3, 2, 400.0f,  44100.0, 11760.0 },
    { "30 BPM 1 Dot",               true,  30,  0, 1, 500.0f,  44100.0, 529200.0 },
    { "300 BPM 1/32 Triplet",       true,  300, 5, 2, 500.0f,  44100.0, 735.0 },
    { "300 BPM 1/32 Triplet 48k",   true,  300, 5, 2, 500.0f,  48000.0, 800.0 },
    { "120 BPM 1/8 Triplet 48k",    true,  120, 3, 2, 500.0f,  48000.0, 8000.0 },
    { "120 BPM 1/4 Straight 48k",   true,  120, 2, 0, 500.0f,  48000.0, 24000.0 },
    { "free 2000 ms Dot 48k",       false, 120, 0, 1, 2000.0f, 48000.0, 144000.0 },
    { "note index beyond the list", true,  120, 9, 0, 500.0f,  48000.0, 3000.0 },
};
// clang-format on
}

TEST (Tempo, TapTimesFollowNoteValueSubdivisionAndFreeTime)
{
    for (const auto& c : tapTimeCases)
    {
        const auto tapDelaySeconds = TapDelayFormula::forBlock (c.sync, c.bpm);
        EXPECT_NEAR (tapDelaySeconds (c.note, c.subdivision, c.timeMs * 0.001) * c.sampleRate,
                     c.expectedSamples, 1.0e-6)
            << c.name;
    }

    EXPECT_DOUBLE_EQ (TapDelayFormula::forBlock (false, 120) (0, 2, 0.0001), 0.001);   // below the shortest time
    EXPECT_DOUBLE_EQ (TapDelayFormula::forBlock (true, 30) (0, 1, 0.5), 12.0);         // exactly the longest
    EXPECT_DOUBLE_EQ (TapDelayFormula::forBlock (true, 20) (0, 1, 0.5), 12.0);         // the tempo is limited again
}

TEST (Tempo, RepeatLandsWhereTheTapTimeSays)
{
    for (const auto& c : tapTimeCases)
    {
        if (c.expectedSamples > 200000.0 || c.note > 5)
            continue;

        SCOPED_TRACE (c.name);
        auto processor = makePreparedProcessor (c.sampleRate);
        FixedTempoPlayHead playHead;
        playHead.bpm = c.bpm;
        processor->setPlayHead (&playHead);

        setParam (*processor, "sync", c.sync ? 1.0f : 0.0f);
        setParam (*processor, "note1", (float) c.note);
        setParam (*processor, "subdiv1", (float) c.subdivision);
        setParam (*processor, "time1", c.timeMs);
        setParam (*processor, "fb1", 0.0f);
        setParam (*processor, "subdiv2", 3.0f);

        const auto output = renderImpulse (*processor, 0, (int) c.expectedSamples + 64);
        const auto found = peaks (output.left);

        ASSERT_EQ (found.size(), 2u);
        EXPECT_EQ (found[0].first, 0);
        EXPECT_EQ (found[1].first, (int) std::lround (c.expectedSamples));
        EXPECT_NEAR (found[1].second, 0.5f, 1.0e-6f);
    }
}

// The app's tempo: the first source that has one speaks, Link before JACK transport before the
// tempo set on the app, and the processor follows it as it follows any play head.
TEST (AppTempo, TheFirstSourceThatHasATempoSpeaks)
{
    auto processor = makePreparedProcessor();
    auto owned = std::make_unique<TempoSources>();
    auto& tempo = *owned;
    processor->useAppTempo (std::move (owned));
    juce::MidiBuffer midi;

    const auto heard = [&] {
        processEmptyBlock (*processor, midi);
        return processor->hostBpm.load();
    };

    EXPECT_EQ (heard(), 120);
    EXPECT_EQ (tempo.describeSource(), "Tempo set here: drag, type or tap T");

    tempo.setTempo (97.0);
    EXPECT_EQ (heard(), 97);

    tempo.transport = 100.0;
    EXPECT_EQ (heard(), 100);
    EXPECT_EQ (tempo.describeSource(), "Tempo from JACK transport");

    tempo.session = 133.0;
    EXPECT_EQ (heard(), 100);   // not in a session yet
    tempo.linked = true;
    EXPECT_EQ (heard(), 133);
    EXPECT_EQ (tempo.source(), AppTempo::Source::link);
    EXPECT_EQ (tempo.describeSource(), "Tempo from Ableton Link, 2 peers");
    tempo.peers = 1;
    EXPECT_EQ (tempo.describeSource(), "Tempo from Ableton Link, 1 peer");

    tempo.linked = false;
    tempo.following = false;
    EXPECT_EQ (heard(), 97);

    // A tempo set is limited to what the delay follows; one that is no number is none.
    for (const auto& [set, kept] : { std::pair { 20.0, 30.0 }, { 400.0, 300.0 }, { std::nan (""), 300.0 }, { 90.5, 90.5 } })
    {
        tempo.setTempo (set);
        EXPECT_EQ (tempo.setTempo(), kept) << set;
    }
}

TEST (AppTempo, TapsAverageTheLastEightAndAPauseStartsAgain)
{
    AppTempo tempo;
    tempo.tap (10.0);
    EXPECT_EQ (tempo.setTempo(), 120.0);   // one tap is no tempo yet

    tempo.tap (10.5);
    EXPECT_DOUBLE_EQ (tempo.setTempo(), 120.0);
    tempo.tap (11.1);
    EXPECT_NEAR (tempo.setTempo(), 60.0 * 2 / 1.1, 1.0e-9);

    // After a slow start, eight taps half a second apart: only the last eight count.
    AppTempo steady;
    steady.tap (0.0);
    for (int i = 0; i < 8; ++i)
        steady.tap (1.5 + 0.5 * i);
    EXPECT_DOUBLE_EQ (steady.setTempo(), 120.0);

    // A pause of more than two seconds starts again: the first tap after it changes nothing.
    steady.tap (7.5);
    EXPECT_DOUBLE_EQ (steady.setTempo(), 120.0);
    steady.tap (7.9);
    EXPECT_NEAR (steady.setTempo(), 150.0, 1.0e-9);
}
