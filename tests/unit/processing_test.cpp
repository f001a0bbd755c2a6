/*
 * Renders impulses, noise and tones through the processor and judges the audio that comes out.
 * Impulse tests read the delay directly, as the sample position and height of each repeat on each
 * side. Noise tests compare whole blocks with `ReferenceDelay`, a second implementation that goes
 * sample by sample; there the processor must first settle after a change, and the reference must
 * then adopt its lines before the two are compared. Further tests look for clicks after a change,
 * for dependence on block size and for memory allocated while processing.
 */
#include "AllocationCounter.h"
#include "bench/lib/AutomationLanes.h"
#include "ReferenceDelay.h"
#include "TestHelpers.h"
#include "OnlyLoopback.h"
#include "app/tempo/StandaloneTempo.h"

#include <random>

using namespace olva;

using namespace olva::test;

namespace
{
// The gain of each side at centre pan, 1 / sqrt (2): the squares of both sides add up to 1.
constexpr float halfPower = 0.70710677f;

// One expected peak of an impulse's output. The dry impulse at position 0 counts as one too,
// unless dry/wet removes it.
struct Repeat
{
    int channel;   // 0 left, 1 right
    int position;
    float height;
};

/** Checks that a channel holds exactly the expected peaks: nothing else above the noise floor. */
void expectPeaks (const std::vector<float>& signal, std::vector<std::pair<int, float>> expected, const char* side)
{
    const auto found = peaks (signal);
    // Ends only this helper, not the calling test, and keeps the loop below from indexing past the
    // shorter list.
    ASSERT_EQ (found.size(), expected.size()) << side;

    for (size_t i = 0; i < found.size(); ++i)
    {
        // Positions must match to the sample; heights get a small tolerance because they are
        // products of rounded gains.
        EXPECT_EQ (found[i].first, expected[i].first) << side << " peak " << i;
        EXPECT_NEAR (found[i].second, expected[i].second, 1.0e-6f) << side << " peak " << i;
    }
}

// Splits the expected peaks by side and sorts them by position, so a test may list them in the
// order in which they alternate. A side with no entry must be silent, and an empty list demands
// silence on both.
void expectRepeats (const Stereo& output, const std::vector<Repeat>& repeats)
{
    std::vector<std::pair<int, float>> left, right;

    for (const auto& r : repeats)
        (r.channel == 0 ? left : right).emplace_back (r.position, r.height);

    std::sort (left.begin(), left.end());
    std::sort (right.begin(), right.end());
    expectPeaks (output.left, left, "left");
    expectPeaks (output.right, right, "right");
}

/** Runs one block of noise through the processor and through the plain per-sample formulas
    (at the processor's tempo) and says whether the two agree within float rounding. */
/** Runs noise through the processor until every change has been smoothed. */
void settle (OlvaAudioProcessor& processor, double sampleRate)
{
    // Four transition lengths, rounded up so that a low sample rate cannot shorten the wait. The
    // noise also moves the delay lines on, so a reference running alongside no longer agrees until
    // it adopts them.
    auto input = noise ((int) std::ceil (4 * ChangeSmoother::transitionSeconds * sampleRate), 99);
    float* channels[] = { input.left.data(), input.right.data() };
    juce::AudioBuffer<float> buffer (channels, 2, input.size());
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (ProcessorTestAccess { processor }.isSettled());
}

::testing::AssertionResult blockMatchesReference (OlvaAudioProcessor& processor, ReferenceDelay& reference, int numSamples, unsigned seed)
{
    auto input = noise (numSamples, seed);
    // Copied before processing, because the processor overwrites its input in place and the
    // reference needs the same untouched noise.
    auto expected = input;

    // The buffer only refers to the vectors' memory, so the result appears in `input` itself.
    float* channels[] = { input.left.data(), input.right.data() };
    juce::AudioBuffer<float> buffer (channels, 2, numSamples);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // Runs after the processor so that `hostBpm` is read once the block has been processed.
    reference.process (processor, expected.left.data(), expected.right.data(), numSamples, processor.hostBpm.load());

    // Stops at the first sample that differs, since later ones mostly follow from it. A block of
    // zero samples counts as a match.
    for (size_t i = 0; i < (size_t) numSamples; ++i)
        if (std::abs (input.left[i] - expected.left[i]) > 1.0e-6f || std::abs (input.right[i] - expected.right[i]) > 1.0e-6f)
            return ::testing::AssertionFailure() << "sample " << i << ": " << input.left[i] << ", " << input.right[i]
                                                 << " where the formulas give " << expected.left[i] << ", " << expected.right[i];

    return ::testing::AssertionSuccess();
}
}

// Defaults at 48 kHz and 120 BPM: tap 1 is "1/8" "Triplet" = 8000 samples, tap 2 "1/4" = 24000.
TEST (Processing, DualSendsEachSideThroughItsOwnTap)
{
    {
        SCOPED_TRACE ("left impulse");
        auto processor = makePreparedProcessor();
        // "1/4" at 120 BPM lasts 24000 samples, "1/8" 12000 and its triplet two thirds of that,
        // 8000. With dry/wet at 50 the dry impulse and the first repeat both come out at 0.5, and
        // each further repeat is halved by the 50 % feedback. The next one, at 32000, lies beyond
        // the render.
        expectRepeats (renderImpulse (*processor, 0, 30000),
                       { { 0, 0, 0.5f }, { 0, 8000, 0.5f }, { 0, 16000, 0.25f }, { 0, 24000, 0.125f } });
    }
    {
        SCOPED_TRACE ("right impulse");
        auto processor = makePreparedProcessor();
        // The right side runs through tap 2, so its repeats are 24000 apart and the left side
        // stays silent.
        expectRepeats (renderImpulse (*processor, 1, 50000),
                       { { 1, 0, 0.5f }, { 1, 24000, 0.5f }, { 1, 48000, 0.25f } });
    }
}

TEST (Processing, PingPongAlternatesSides)
{
    {
        SCOPED_TRACE ("tap 1 from the left");
        auto processor = makePreparedProcessor();
        setParam (*processor, "mode", 0.0f);
        // Tap time and halving are the same as in "Dual", but each pass changes sides: left at
        // 8000, right at 16000, left again at 24000.
        expectRepeats (renderImpulse (*processor, 0, 33000),
                       { { 0, 0, 0.5f }, { 0, 8000, 0.5f }, { 1, 16000, 0.25f }, { 0, 24000, 0.125f }, { 1, 32000, 0.0625f } });
    }
    {
        SCOPED_TRACE ("tap 2 from the right");
        auto processor = makePreparedProcessor();
        setParam (*processor, "mode", 0.0f);
        // Differs from feedback 1, so using the wrong tap's feedback would show. Each pass now
        // multiplies by 0.25: 0.5, 0.125, 0.03125.
        setParam (*processor, "fb2", 25.0f);
        expectRepeats (renderImpulse (*processor, 1, 73000),
                       { { 1, 0, 0.5f }, { 1, 24000, 0.5f }, { 0, 48000, 0.125f }, { 1, 72000, 0.03125f } });
    }
    {
        SCOPED_TRACE ("no feedback: one repeat placed with pan 1");
        auto processor = makePreparedProcessor();
        setParam (*processor, "mode", 0.0f);
        setParam (*processor, "fb1", 0.0f);
        // Set after preparing but before the first block, so it must apply at once; a ramp from 50
        // would let part of the dry impulse through at position 0.
        setParam (*processor, "drywet", 100.0f);
        // The render is five tap times long, so a second repeat or one on the other side would be
        // found.
        expectRepeats (renderImpulse (*processor, 0, 40000), { { 0, 8000, 1.0f } });
    }
}

TEST (Processing, PanIsConstantPower)
{
    // The pan runs over a quarter circle, with cosine for the left gain and sine for the right. A
    // pan of -50 is a quarter of the way, 22.5 degrees, which gives 0.9239 and 0.3827; their
    // squares still add up to 1.
    const struct
    {
        float pan, left, right;
    } cases[] = {
        { -100.0f, 1.0f, 0.0f },
        { 0.0f, halfPower, halfPower },
        { -50.0f, 0.9238795f, 0.3826835f },
        { 50.0f, 0.3826835f, 0.9238795f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        auto processor = makePreparedProcessor();
        setParam (*processor, "pan1", c.pan);
        setParam (*processor, "fb1", 0.0f);
        // With no dry share and no feedback, the single repeat at 8000 carries the pan gains
        // themselves.
        setParam (*processor, "drywet", 100.0f);

        const auto output = renderImpulse (*processor, 0, 9000);
        EXPECT_NEAR (output.left[8000], c.left, 1.0e-6f);
        EXPECT_NEAR (output.right[8000], c.right, 1.0e-6f);
    }
}

TEST (Processing, BothTapsOffLeavesTheDryShare)
{
    auto processor = makePreparedProcessor();
    // Index 3 is "None", which switches a tap off.
    setParam (*processor, "subdiv1", 3.0f);
    setParam (*processor, "subdiv2", 3.0f);

    const auto input = noise (3000, 7);

    // Both modes use the same processor, so the second pass also shows that changing the mode
    // leaves the dry share alone. The comparison is exact, as halving a float loses nothing here.
    for (auto mode : { 0.0f, 1.0f })
    {
        setParam (*processor, "mode", mode);
        const auto output = render (*processor, input, 256);

        for (int i = 0; i < input.size(); ++i)
        {
            ASSERT_EQ (output.left[(size_t) i], 0.5f * input.left[(size_t) i]) << i;
            ASSERT_EQ (output.right[(size_t) i], 0.5f * input.right[(size_t) i]) << i;
        }
    }
}

TEST (Processing, DryWetEndsGiveInputOrOnlyRepeats)
{
    auto processor = makePreparedProcessor();
    setParam (*processor, "drywet", 0.0f);

    auto input = impulse (0, 9000);
    // Gives the right side something to carry as well, with the opposite sign, so a swapped or
    // silent channel is noticed.
    input.right[5] = -0.25f;
    const auto dry = render (*processor, input);
    // Exact equality: at 0 the input must pass bit for bit, not merely within a tolerance.
    EXPECT_EQ (dry.left, input.left);
    EXPECT_EQ (dry.right, input.right);

    // The lines kept running while nothing of them was heard.
    setParam (*processor, "drywet", 100.0f);
    const auto wet = render (*processor, Stereo (8000));
    // The first repeat, at 8000, fell into the dry render and went unheard. The second is due at
    // 16000 from the start, which is 7000 into this render, and one pass of feedback has halved
    // it. The right side's small impulse would return only after 24000.
    expectRepeats (wet, { { 0, 16000 - 9000, 0.5f } });
}

// Mono in with stereo out, as a host lays out a stereo effect on a mono track: the one input
// feeds both sides, whatever the host left in the second channel.
TEST (Processing, AMonoInputFeedsBothSides)
{
    for (const auto mode : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (mode == 0.0f ? "Ping-Pong" : "Dual");
        // The layout has to be set before `prepareToPlay`, so that the processor is prepared for
        // the channels it will get.
        const auto configure = [mode] (OlvaAudioProcessor& p, const juce::AudioChannelSet& in) {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            EXPECT_TRUE (p.setBusesLayout (layout));
            p.prepareToPlay (48000.0, 512);
            setParam (p, "mode", mode);
        };

        Stereo both (60000);
        // The same impulse on both sides of a stereo input is what a mono input must amount to, so
        // this render serves as the expected result.
        both.left[0] = both.right[0] = 1.0f;
        OlvaAudioProcessor stereo;
        configure (stereo, juce::AudioChannelSet::stereo());
        const auto expected = render (stereo, both);

        OlvaAudioProcessor mono;
        configure (mono, juce::AudioChannelSet::mono());
        Stereo leftOnly (60000);
        leftOnly.left[0] = 1.0f;
        // A value far above the impulse: if the second channel were read at all, the result would
        // be plainly different.
        std::fill (leftOnly.right.begin(), leftOnly.right.end(), 123.0f);
        const auto fromMono = render (mono, leftOnly);

        EXPECT_EQ (fromMono.left, expected.left);
        EXPECT_EQ (fromMono.right, expected.right);
        EXPECT_NEAR (fromMono.right[24000], 0.5f, 1.0e-6f);   // tap 2: "1/4" at 120 BPM, on the right
    }
}

// A broken plug-in before this one, or a damaged file, can hand over NaN or infinity: it must not
// stay in the lines and come back at every repeat, in either routing, whatever the block size.
TEST (Processing, SamplesThatAreNotNumbersNeverCirculate)
{
    for (const auto mode : { 0.0f, 1.0f })
    {
        // The bad samples sit at 100 and 200. Blocks of 1 give each its own block, blocks of 64
        // put them in different blocks, and 512 puts both into the first, next to good samples.
        for (const auto blockSize : { 1, 64, 512 })
        {
            SCOPED_TRACE (juce::String (mode == 0.0f ? "Ping-Pong" : "Dual") + ", blocks of " + juce::String (blockSize));
            auto processor = makePreparedProcessor();
            setParam (*processor, "mode", mode);
            // Full feedback repeats whatever is in the lines without fading, so a bad value that
            // got in would keep coming back.
            setParam (*processor, "fb1", 100.0f);
            setParam (*processor, "fb2", 100.0f);

            // Long enough for a bad value to return through either tap, after 8000 or 24000
            // samples.
            auto input = impulse (0, 60000);
            input.left[100] = std::numeric_limits<float>::quiet_NaN();
            input.right[200] = std::numeric_limits<float>::infinity();
            const auto output = render (*processor, input, blockSize);

            // Starts at 0, so the bad samples must not reach the output directly as part of the
            // dry share either.
            for (int i = 0; i < output.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (output.left[(size_t) i])) << i;
                ASSERT_TRUE (std::isfinite (output.right[(size_t) i])) << i;
            }

            EXPECT_FLOAT_EQ (output.left[8000], 0.5f);   // the impulse still repeats
        }
    }
}

TEST (Processing, MonoAndEmptyBlocksPassUntouched)
{
    auto processor = makePreparedProcessor();

    juce::AudioBuffer<float> mono (1, 64);
    // A rising ramp, so that a gain or a shift would alter it.
    for (int i = 0; i < 64; ++i)
        mono.setSample (0, i, (float) i);

    juce::MidiBuffer midi;
    processor->processBlock (mono, midi);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (mono.getSample (0, i), (float) i);

    juce::AudioBuffer<float> empty (2, 0);
    processor->processBlock (empty, midi);

    // Neither block moved the lines: an impulse now returns exactly one tap time later.
    setParam (*processor, "subdiv2", 3.0f);
    expectRepeats (renderImpulse (*processor, 0, 9000), { { 0, 0, 0.5f }, { 0, 8000, 0.5f } });
}

TEST (Processing, BeforePrepareOnlyTheDryShareIsHeard)
{
    // Never prepared, so `processBlock` has to cope before `prepareToPlay` has been called: the
    // dry impulse comes out at its usual 0.5.
    OlvaAudioProcessor processor;
    expectRepeats (renderImpulse (processor, 0, 1000), { { 0, 0, 0.5f } });
}

TEST (Processing, LinesSwitchedOutKeepTheirRepeats)
{
    auto processor = makePreparedProcessor();
    setParam (*processor, "mode", 0.0f);
    setParam (*processor, "drywet", 100.0f);

    // Ping-pong for 12000 samples: the first repeat has left delayL1 and now waits in delayR1.
    auto output = renderImpulse (*processor, 0, 12000);
    expectRepeats (output, { { 0, 8000, 1.0f } });

    setParam (*processor, "mode", 1.0f);
    output = render (*processor, Stereo (10000));   // "Dual" never reads delayR1
    // The repeat waiting in delayR1 must not leak into "Dual", so both sides are expected to be
    // silent.
    expectRepeats (output, {});

    setParam (*processor, "mode", 0.0f);   // back to ping-pong: it plays on from where it stopped
    output = render (*processor, Stereo (5000));
    // The 10000 samples in "Dual" do not count, because delayR1 stood still meanwhile. The repeat
    // due at 16000 therefore comes 4000 into this render, on the right and halved once.
    expectRepeats (output, { { 1, 16000 - 12000, 0.5f } });
}

TEST (Processing, TailLengthFollowsTheLouderFeedback)
{
    // The expected tail is 4 / (1 - feedback) seconds for the larger feedback, so 60 and 10 give 4
    // / 0.4 = 10. No feedback at all gives 1.5, and 12 is the upper limit: 67 would come to 12.12,
    // and 100 would divide by zero.
    const struct
    {
        float fb1, fb2;
        double seconds;
    } cases[] = {
        { 0.0f, 0.0f, 1.5 },
        { 1.0f, 0.0f, 4.0 / 0.99 },
        { 25.0f, 0.0f, 4.0 / 0.75 },
        { 0.0f, 50.0f, 8.0 },
        { 60.0f, 10.0f, 10.0 },
        { 67.0f, 0.0f, 12.0 },
        { 100.0f, 0.0f, 12.0 },
        { 0.0f, 100.0f, 12.0 },
    };

    for (const auto& c : cases)
    {
        // Not prepared on purpose or otherwise needed: the tail depends on the parameters alone,
        // without a sample rate.
        OlvaAudioProcessor processor;
        setParam (processor, "fb1", c.fb1);
        setParam (processor, "fb2", c.fb2);
        EXPECT_NEAR (processor.getTailLengthSeconds(), c.seconds, 1.0e-5) << c.fb1 << " / " << c.fb2;
    }
}

namespace
{
}

TEST (Processing, OutputDoesNotDependOnBlockSize)
{
    const auto input = noise (30000, 3);

    for (auto mode : { 0.0f, 1.0f })
    {
        // Holds the render with blocks of one sample, against which the other sizes are measured.
        // It is emptied for each mode.
        std::optional<Stereo> first;

        // 17 does not divide the 104 samples of tap 1, so block borders keep shifting against the
        // line. 4096 is far longer than that line, so repeats have to feed back within a single
        // block.
        for (auto blockSize : { 1, 17, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (mode) + " block " + juce::String (blockSize));
            auto processor = makePreparedProcessor (8000.0);   // short lines, so the storage wraps often
            setParam (*processor, "mode", mode);
            setParam (*processor, "sync", 0.0f);
            setParam (*processor, "time1", 13.0f);    // 104 samples
            setParam (*processor, "time2", 501.0f);   // a fractional 4008 samples under "Dot"
            setParam (*processor, "subdiv2", 1.0f);
            setParam (*processor, "fb1", 90.0f);

            const auto output = render (*processor, input, blockSize);

            if (! first)
                first = output;

            // Compared without a tolerance: dividing the audio differently must not change even
            // the rounding.
            EXPECT_EQ (output.left, first->left);
            EXPECT_EQ (output.right, first->right);
        }
    }
}

TEST (Processing, MatchesThePlainPerSampleFormulasOnRandomSettings)
{
    // A fixed seed, so a failing block fails again with the same settings.
    std::mt19937 random (11);
    const auto uniform = [&] (float low, float high) { return std::uniform_real_distribution<float> (low, high) (random); };
    // Draws 0 to count - 1 and returns a float, which is how `setParam` takes the index of a
    // choice.
    const auto index = [&] (int count) { return (float) std::uniform_int_distribution<int> (0, count - 1) (random); };

    // At 2000 Hz the shortest time, 10 ms, is 20 samples, so most blocks are many times longer
    // than the line they read.
    for (auto sampleRate : { 2000.0, 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto processor = makePreparedProcessor (sampleRate);
        ReferenceDelay reference (sampleRate);
        FixedTempoPlayHead playHead;
        processor->setPlayHead (&playHead);

        for (int blockIndex = 0; blockIndex < 400; ++blockIndex)
        {
            // Can be 0, so empty blocks take part as well.
            const auto numSamples = (int) index (2000);
            playHead.bpm = (double) juce::roundToInt (uniform (30.0f, 300.0f));

            setParam (*processor, "mode", index (2));
            setParam (*processor, "sync", index (2));
            setParam (*processor, "time1", uniform (10.0f, 2000.0f));
            setParam (*processor, "time2", uniform (10.0f, 2000.0f));
            setParam (*processor, "drywet", uniform (0.0f, 100.0f));
            setParam (*processor, "note1", index (6));
            setParam (*processor, "note2", index (6));
            setParam (*processor, "subdiv1", index (4));
            setParam (*processor, "subdiv2", index (4));
            setParam (*processor, "pan1", uniform (-100.0f, 100.0f));
            setParam (*processor, "pan2", uniform (-100.0f, 100.0f));
            setParam (*processor, "fb1", uniform (0.0f, 100.0f));
            setParam (*processor, "fb2", uniform (0.0f, 100.0f));

            // The processor moves to the new values smoothly; once there, the formulas hold exactly.
            settle (*processor, sampleRate);
            // Has to follow `settle`: its noise went through the processor alone, and without this
            // copy the reference would still hold the previous round's lines.
            reference.adoptLinesOf (*processor);

            ASSERT_TRUE (blockMatchesReference (*processor, reference, numSamples, (unsigned) blockIndex))
                << "block " << blockIndex;
        }

        // The processor keeps a plain pointer, and the play head, declared later, is destroyed
        // first.
        processor->setPlayHead (nullptr);
    }
}

// Most blocks repeat the last block's values, and the processor reuses what it worked out from
// them; a change to any one value alone must still be heard. Once the change has been smoothed,
// the output follows the formulas with the new values exactly.
TEST (Processing, AValueChangedAloneIsHeardInTheNextBlock)
{
    // The changes add up, so their order matters. Note values are changed while sync is on, and
    // the times only after it has been switched off, as they are not heard before. The tempo also
    // changes while sync still makes it count.
    const struct
    {
        const char* id;
        float value;
    } changes[] = {
        { "note1", 5.0f },
        { "subdiv1", 1.0f },
        { "note2", 4.0f },
        { "subdiv2", 2.0f },
        { "pan1", 30.0f },
        { "pan2", -60.0f },
        { "fb1", 20.0f },
        { "fb2", 95.0f },
        { "drywet", 80.0f },
        { "mode", 0.0f },
        { "bpm", 97.0f },
        { "sync", 0.0f },
        { "time1", 37.0f },
        { "time2", 1234.0f },
        { "subdiv1", 3.0f },
        { "mode", 1.0f },
        { "sample rate", 3000.0f },
    };

    auto sampleRate = 2000.0;
    auto processor = makePreparedProcessor (sampleRate);
    // Held by pointer because a new sample rate replaces it with a fresh one.
    auto reference = std::make_unique<ReferenceDelay> (sampleRate);
    FixedTempoPlayHead playHead;
    playHead.bpm = 120.0;
    processor->setPlayHead (&playHead);
    unsigned seed = 0;

    // No settling or adopting is needed yet: both sides start with empty lines and nothing to
    // smooth.
    for (int i = 0; i < 3; ++i)   // fills the lines, so that every change alters what comes out
        ASSERT_TRUE (blockMatchesReference (*processor, *reference, 1500, seed++));

    for (const auto& change : changes)
    {
        if (juce::String (change.id) == "bpm")
        {
            playHead.bpm = change.value;
        }
        else if (juce::String (change.id) == "sample rate")
        {
            // The new reference starts with empty lines and adopts nothing, so the match below
            // also requires `prepareToPlay` to have emptied the processor's.
            sampleRate = change.value;
            processor->prepareToPlay (sampleRate, 512);
            reference = std::make_unique<ReferenceDelay> (sampleRate);
        }
        else
        {
            setParam (*processor, change.id, change.value);
        }

        // A fresh start (a new sample rate) has nothing to smooth.
        if (juce::String (change.id) != "sample rate")
        {
            settle (*processor, sampleRate);
            reference->adoptLinesOf (*processor);
        }

        // Does not end the test, so the remaining changes are still tried; the lines are adopted
        // afresh after each one, which keeps one mismatch from spreading to the next. The 1500
        // samples are also longer than the block size given to `prepareToPlay`.
        EXPECT_TRUE (blockMatchesReference (*processor, *reference, 1500, seed++)) << change.id;
    }

    processor->setPlayHead (nullptr);
}

// A steady sine through the processor with one change between two blocks, as automation or a
// turned knob makes it. A jump in a gain or a read position is a click: a spike in the signal's
// second difference, which for a smooth signal stays small. In the second after the change it may
// be at most twice what the steady signal shows before or after it.
TEST (Processing, ChangesDoNotClick)
{
    using Settings = std::vector<std::pair<const char*, float>>;

    // `from` is laid over the common settings in the loop below, and `to` is applied two seconds
    // in. Rows with an empty `from` start at the common settings, such as 300 ms for time 1.
    const struct
    {
        const char* name;
        Settings from, to, thenTo = {};   // thenTo: a second change one block later, during the ramp
        double bpmFrom = 120.0, bpmTo = 120.0;
        bool lane = false;   // from `from` to `to` over a second, a new value every block, as automation
    } changes[] = {
        { "Dry/Wet 50 to 100", {}, { { "drywet", 100.0f } } },
        { "Dry/Wet 50 to 0", {}, { { "drywet", 0.0f } } },
        { "Pan 1 0 to 100", { { "pan1", 0.0f } }, { { "pan1", 100.0f } } },
        { "Pan 2 100 to -100", {}, { { "pan2", -100.0f } } },
        { "Time 1 300 to 301", {}, { { "time1", 301.0f } } },
        { "Time 1 300 to 600", {}, { { "time1", 600.0f } } },
        { "Time 2 450 to 20", {}, { { "time2", 20.0f } } },
        { "Feedback 1 30 to 90", {}, { { "fb1", 90.0f } } },
        { "Feedback 2 30 to 0", {}, { { "fb2", 0.0f } } },
        { "tempo 120 to 97, synced", { { "sync", 1.0f } }, {}, {}, 120.0, 97.0 },
        { "note value 1/8 to 1/4, synced", { { "sync", 1.0f } }, { { "note1", 2.0f } } },
        { "subdivision Straight to Dot", {}, { { "subdiv2", 1.0f } } },
        { "sync off to on", {}, { { "sync", 1.0f } } },
        { "tap 1 off", {}, { { "subdiv1", 3.0f } } },
        { "tap 1 on", { { "subdiv1", 3.0f } }, { { "subdiv1", 0.0f } } },
        { "Dual to Ping-Pong", {}, { { "mode", 0.0f } } },
        { "Ping-Pong to Dual", { { "mode", 0.0f } }, { { "mode", 1.0f } } },
        { "Dry/Wet during its ramp", {}, { { "drywet", 100.0f } }, { { "drywet", 0.0f } } },
        { "Time 1 during its cross-fade", {}, { { "time1", 600.0f } }, { { "time1", 100.0f } } },
        { "Pan 1 along an automation lane", { { "pan1", -100.0f } }, { { "pan1", 100.0f } }, {}, 120.0, 120.0, true },
        { "Time 1 along an automation lane", { { "time1", 300.0f } }, { { "time1", 600.0f } }, {}, 120.0, 120.0, true },
    };

    constexpr double rate = 48000.0;
    constexpr int second = 48000;

    // Blocks of 16 samples last a third of a millisecond and blocks of 512 about eleven, so both
    // very frequent and coarse updates are covered.
    for (const auto blockSize : { 16, 512 })
    {
        for (const auto& change : changes)
        {
            SCOPED_TRACE (juce::String (change.name) + ", blocks of " + juce::String (blockSize));
            auto processor = makePreparedProcessor (rate, blockSize);
            FixedTempoPlayHead playHead;
            playHead.bpm = change.bpmFrom;
            processor->setPlayHead (&playHead);

            for (const auto& [id, value] : Settings { { "sync", 0.0f }, { "time1", 300.0f }, { "time2", 450.0f }, { "fb1", 30.0f }, { "fb2", 30.0f }, { "subdiv1", 0.0f } })
                setParam (*processor, id, value);

            // Applied after the common settings so that it wins over them: "tap 1 on" needs "None"
            // here, although the line above chose "Straight".
            for (const auto& [id, value] : change.from)
                setParam (*processor, id, value);

            // Starts at the settings above: a fresh start has nothing to smooth.
            processor->prepareToPlay (rate, blockSize);

            // Rounded down to whole blocks: 7 * 48000 / 512 is 656 blocks, or 335872 samples.
            Stereo output (7 * second / blockSize * blockSize);
            juce::MidiBuffer midi;
            // Must be a multiple of the block size, as the loop compares block starts with it for
            // equality. With blocks of 512 it is 187 * 512 = 95744 instead of 96000.
            const auto changeAt = 2 * second / blockSize * blockSize;

            for (int start = 0; start < output.size(); start += blockSize)
            {
                if (change.lane && start >= changeAt && start < changeAt + second)
                {
                    // Measured at the end of the block, so the first block of the lane already
                    // moves away from the start value.
                    const auto share = (double) (start - changeAt + blockSize) / second;

                    // `from` and `to` are paired by position, so a lane row has to name the same
                    // parameters in the same order in both.
                    for (size_t i = 0; i < change.to.size(); ++i)
                    {
                        const auto* id = change.to[i].first;
                        setParam (*processor, id, AutomationLane { id, id, change.from[i].second, change.to[i].second }.valueAt (share));
                    }
                }
                else if (start == changeAt)
                {
                    // Equal to the starting tempo except in the tempo row, where this is the
                    // change under test.
                    playHead.bpm = change.bpmTo;
                    for (const auto& [id, value] : change.to)
                        setParam (*processor, id, value);
                }

                // One block after the first change, so the second arrives while the first is still
                // being smoothed. Rows without a second change have nothing to loop over.
                if (start == changeAt + blockSize)
                    for (const auto& [id, value] : change.thenTo)
                        setParam (*processor, id, value);

                // The tone is computed from the absolute position, so it runs on smoothly across
                // block borders and a spike cannot come from the input.
                for (int i = start; i < start + blockSize; ++i)
                    output.left[(size_t) i] = output.right[(size_t) i] = clickTestTone (i, second);

                float* channels[] = { output.left.data() + start, output.right.data() + start };
                juce::AudioBuffer<float> block (channels, 2, blockSize);
                processor->processBlock (block, midi);
            }

            processor->setPlayHead (nullptr);

            // A ratio to the steady signal; the limit of 2 is about 6 dB.
            const auto spike = spikeOverSteady (output, changeAt, second);
            EXPECT_LE (spike, 2.0f) << juce::Decibels::gainToDecibels (spike) << " dB over the steady signal";
        }
    }
}

TEST (Processing, AllocatesNothingInProcessBlock)
{
    const struct
    {
        const char* name;
        float mode, subdiv1, subdiv2;
    } cases[] = {
        { "Dual", 1.0f, 2.0f, 0.0f },
        { "Ping-Pong", 0.0f, 2.0f, 0.0f },
        { "both taps off", 0.0f, 3.0f, 3.0f },
    };

    for (const auto& c : cases)
    {
        auto processor = makePreparedProcessor();
        setParam (*processor, "mode", c.mode);
        setParam (*processor, "subdiv1", c.subdiv1);
        setParam (*processor, "subdiv2", c.subdiv2);

        FixedTempoPlayHead playHead;
        playHead.bpm = 97.0;
        processor->setPlayHead (&playHead);

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::tempoMetaEvent (400000), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 10);
        // Longer than the space inside a `juce::MidiMessage`, so copying this event into one would
        // allocate and be counted.
        const juce::uint8 sysex[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
        midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 20);

        // Starts after the buffers, the MIDI events and the processor exist, as building them
        // allocates. The first block after preparing is counted too.
        ScopedAllocationCounter allocations;

        for (int i = 0; i < 100; ++i)
            processor->processBlock (buffer, midi);

        EXPECT_EQ (allocations.count(), 0) << c.name;
        processor->setPlayHead (nullptr);
    }
}

// The app's tempo is read every block on the audio thread: from the tempo set on the app, from
// JACK transport (not on JACK here), and from a Link session, which is joined only where no
// traffic can leave the machine (the test's ctest entry in tests/live runs it so).
TEST (Processing, AllocatesNothingInProcessBlockWithEachAppTempoSource)
{
    // Declared before the sources, so it is destroyed after them.
    ScopedTemporaryHome home;
    struct Source
    {
        const char* name;
        std::unique_ptr<AppTempo> tempo;
        // The tempo the processor should report in `hostBpm`. 97 differs from the usual 120, so a
        // source that was ignored would be noticed.
        int heard;
    };

    std::vector<Source> sources;
    sources.push_back ({ "set on the app", std::make_unique<AppTempo>(), 120 });
    sources.push_back ({ "the app's, following JACK transport", std::make_unique<StandaloneTempo> (StandaloneTempo::Start { 97.0, false, true }), 97 });

    // Elsewhere the test still runs with the other two sources and prints that the session was
    // left out.
    if (onlyLoopback())
        sources.push_back ({ "the app's, in a Link session", std::make_unique<StandaloneTempo> (StandaloneTempo::Start { 97.0, true, true }), 97 });
    else
        std::cout << "Not in a Link session: Link is joined only where loopback is the only network\n";

    for (auto& [name, source, heard] : sources)
    {
        auto processor = makePreparedProcessor();
        // Hands the source over to the processor, leaving the list entry empty; this is why the
        // loop takes the entries by a non-const reference.
        processor->useAppTempo (std::move (source));
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        // One block before counting starts, so whatever a source needs at its first use is not
        // held against the steady state.
        processor->processBlock (buffer, midi);

        ScopedAllocationCounter allocations;

        for (int i = 0; i < 100; ++i)
            processor->processBlock (buffer, midi);

        EXPECT_EQ (allocations.count(), 0) << name;
        // Shows that the source was really read; otherwise a count of zero would say nothing about
        // it.
        EXPECT_EQ (processor->hostBpm.load(), heard) << name;
    }
}
