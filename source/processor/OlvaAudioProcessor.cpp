#include "OlvaAudioProcessor.h"
#include "TapDelayTime.h"
#include "app/OlvaPluginCreation.h"
#include "editor/OlvaAudioProcessorEditor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
using Float4 = float __attribute__ ((vector_size (16)));

template <typename V> V load (const float* p) noexcept;
template <> inline float load<float> (const float* p) noexcept   { return *p; }
template <> inline Float4 load<Float4> (const float* p) noexcept { Float4 v; std::memcpy (&v, p, sizeof (v)); return v; }

inline void store (float* p, float v) noexcept   { *p = v; }
inline void store (float* p, Float4 v) noexcept  { std::memcpy (p, &v, sizeof (v)); }

template <typename V> constexpr int widthOf = sizeof (V) / sizeof (float);

/** One delay line as the block loop steps through it: the two samples each
    read interpolates between and the slot the next write fills, all moving
    forward together. Reads stay exactly where DelayBuffer::read would look. */
struct LineCursor
{
    DelayBuffer* line = nullptr;
    float* data = nullptr;
    int size = 0, write = 0, older = 0, newer = 0;
    float olderWeight = 1.0f, newerWeight = 0.0f;

    void start (DelayBuffer& l, double delaySamples)
    {
        const auto position = l.locate (delaySamples);
        line = &l;
        data = l.getStorage();
        size = l.getSize();
        write = l.getWriteIndex();
        older = position.index;
        newer = position.next;
        olderWeight = position.olderWeight;
        newerWeight = position.newerWeight;
    }

    /** Frames that can be stepped by plain pointer offsets before an index wraps. */
    int framesBeforeWrap() const noexcept   { return juce::jmin (size - write, size - older, size - newer); }

    /** A group of frames may read and write together only when no read in the
        group looks at a slot written earlier in the same group. */
    bool allowsGroupsOf (int width) const noexcept   { return (write - older + size) % size > width; }

    template <typename V>
    V read (int k) const noexcept
    {
        return newerWeight * load<V> (data + newer + k) + olderWeight * load<V> (data + older + k);
    }

    template <typename V>
    void put (int k, V sample) const noexcept   { store (data + write + k, sample); }

    void step (int frames) noexcept
    {
        const auto wrap = [this, frames] (int& index) { index += frames; if (index >= size) index -= size; };
        wrap (write);
        wrap (older);
        wrap (newer);
    }
};

/** Everything that holds still for one block. */
struct BlockValues
{
    bool dual = true, tap1On = true, tap2On = true;
    double delay1 = 1.0, delay2 = 1.0;
    float wet = 0.5f, dry = 0.5f, feedback1 = 0.5f, feedback2 = 0.5f;
    float gain1Left = 1.0f, gain1Right = 0.0f, gain2Left = 0.0f, gain2Right = 1.0f;
};

/** The per-frame signal flow of one routing with a fixed set of taps. Reads
    come before writes, so a tap never hears the sample written in the same step. */
template <bool dual, bool tap1On, bool tap2On>
struct Routing
{
    const BlockValues& v;
    LineCursor &l1, &r1, &l2, &r2;
    float* left;
    float* right;

    template <typename V>
    void frames (int k, int offset) const noexcept
    {
        const auto inL = load<V> (left + offset);
        const auto inR = load<V> (right + offset);
        V wetL {}, wetR {};

        if constexpr (dual)
        {
            const V a = tap1On ? l1.read<V> (k) : V {};
            const V r = tap2On ? r2.read<V> (k) : V {};
            wetL = r * v.gain2Left + a * v.gain1Left;
            wetR = r * v.gain2Right + a * v.gain1Right;

            if constexpr (tap1On) l1.put (k, a * v.feedback1 + inL);
            if constexpr (tap2On) r2.put (k, r * v.feedback2 + inR);
        }
        else
        {
            if constexpr (tap1On)
            {
                const auto a = l1.read<V> (k);
                const auto b = r1.read<V> (k);
                wetL = b * v.gain2Left + a * v.gain1Left;
                wetR = b * v.gain2Right + a * v.gain1Right;
                l1.put (k, b * v.feedback1 + inL);
                r1.put (k, a * v.feedback1);
            }

            if constexpr (tap2On)
            {
                const auto c = l2.read<V> (k);
                const auto r = r2.read<V> (k);
                wetL = (r * v.gain2Left + c * v.gain1Left) + wetL;
                wetR = (r * v.gain2Right + c * v.gain1Right) + wetR;
                r2.put (k, c * v.feedback2 + inR);
                l2.put (k, r * v.feedback2);
            }
        }

        store (left + offset, v.dry * inL + v.wet * wetL);
        store (right + offset, v.dry * inR + v.wet * wetR);
    }

    void run (int numFrames) noexcept
    {
        LineCursor* used[4] {};
        int numUsed = 0;

        if (tap1On)              used[numUsed++] = &l1;
        if (tap1On && ! dual)    used[numUsed++] = &r1;
        if (tap2On && ! dual)    used[numUsed++] = &l2;
        if (tap2On)              used[numUsed++] = &r2;

        for (int done = 0; done < numFrames;)
        {
            auto chunk = numFrames - done;
            auto grouped = true;

            for (int i = 0; i < numUsed; ++i)
            {
                chunk = juce::jmin (chunk, used[i]->framesBeforeWrap());
                grouped = grouped && used[i]->allowsGroupsOf (widthOf<Float4>);
            }

            int k = 0;

            if (grouped)
                for (; k + widthOf<Float4> <= chunk; k += widthOf<Float4>)
                    frames<Float4> (k, done + k);

            for (; k < chunk; ++k)
                frames<float> (k, done + k);

            for (int i = 0; i < numUsed; ++i)
                used[i]->step (chunk);

            done += chunk;
        }

        for (int i = 0; i < numUsed; ++i)
            used[i]->line->advance (numFrames);
    }
};

template <bool dual>
void runRouting (const BlockValues& v, LineCursor& l1, LineCursor& r1, LineCursor& l2, LineCursor& r2,
                 float* left, float* right, int numFrames)
{
    if (v.tap1On && v.tap2On)  Routing<dual, true,  true>  { v, l1, r1, l2, r2, left, right }.run (numFrames);
    else if (v.tap1On)         Routing<dual, true,  false> { v, l1, r1, l2, r2, left, right }.run (numFrames);
    else if (v.tap2On)         Routing<dual, false, true>  { v, l1, r1, l2, r2, left, right }.run (numFrames);
    else                       Routing<dual, false, false> { v, l1, r1, l2, r2, left, right }.run (numFrames);
}

/** Constant-power pan: -1 is full left, 0 the centre, 1 full right. */
void panGains (float pan, float& gainLeft, float& gainRight) noexcept
{
    const auto theta = (pan + 1.0f) * 0.7853982f;
    gainLeft = std::cos (theta);
    gainRight = std::sin (theta);
}

/** A percentage as a factor, limited to lowest .. 1; a value that is not a number counts as 0. */
float percent (float value, float lowest) noexcept
{
    return value != value ? juce::jmax (lowest, 0.0f) : juce::jlimit (lowest, 1.0f, value * 0.01f);
}

/** True when every sample is a finite number. Written on the bits, so the compiler vectorises it. */
bool allFinite (const float* samples, int numSamples) noexcept
{
    std::uint32_t nonFinite = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        nonFinite |= (bits & 0x7f800000u) == 0x7f800000u;
    }

    return nonFinite == 0;
}

/** Replaces NaN and infinite samples by silence: fed into a delay line, one would come back at
    every repeat for as long as the feedback runs. */
void silenceNonFinite (float* samples, int numSamples) noexcept
{
    if (! allFinite (samples, numSamples))
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
}
}

//==============================================================================
OlvaAudioProcessor::OlvaAudioProcessor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
}

juce::AudioProcessorValueTreeState::ParameterLayout OlvaAudioProcessor::createParameterLayout()
{
    using namespace olva;

    const auto modes = modeChoices();
    const auto notes = noteChoices();
    const auto subdivisions = subdivisionChoices();

    const auto choice = [] (const char* id, const char* name, const juce::StringArray& choices, int defaultIndex)
    {
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, defaultIndex);
    };

    const auto number = [] (const char* id, const char* name, float start, float end, float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                            juce::NormalisableRange<float> (start, end, 1.0f),
                                                            defaultValue);
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (choice (ParamID::mode, "Modus", modes, dualMode),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParamID::sync, 0 }, "Tempo-Sync", true),
                number (ParamID::time1, "Time 1 [ms]", 10.0f, 2000.0f, 500.0f),
                number (ParamID::time2, "Time 2 [ms]", 10.0f, 2000.0f, 1000.0f),
                number (ParamID::dryWet, "Dry/Wet [%]", 0.0f, 100.0f, 50.0f),
                choice (ParamID::note1, "Notenart 1", notes, 3),
                choice (ParamID::subdiv1, "Betonung 1", subdivisions, 2),
                number (ParamID::pan1, "Pan 1 [%]", -100.0f, 100.0f, -100.0f),
                number (ParamID::fb1, "Feedback 1 [%]", 0.0f, 100.0f, 50.0f),
                choice (ParamID::note2, "Notenart 2", notes, 2),
                choice (ParamID::subdiv2, "Betonung 2", subdivisions, 0),
                number (ParamID::pan2, "Pan 2 [%]", -100.0f, 100.0f, 100.0f),
                number (ParamID::fb2, "Feedback 2 [%]", 0.0f, 100.0f, 50.0f));
    return layout;
}

const juce::String OlvaAudioProcessor::getName() const
{
    return "olva";
}

void OlvaAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;

    for (auto* line : { &delayL1, &delayR1, &delayL2, &delayR2 })
        line->prepare (sampleRate, olva::maxDelaySeconds);
}

void OlvaAudioProcessor::releaseResources()
{
    for (auto* line : { &delayL1, &delayR1, &delayL2, &delayR2 })
        line->reset();
}

bool OlvaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Stereo out, from stereo or from mono (the one input then feeds both sides). A mono output is
    // refused: Ardour asks for stereo in with mono out on a mono track, yet keeps passing two
    // channels each way, and JUCE's VST3 wrapper silences every block whose channels differ from
    // the layout. Refused, the wrapper keeps stereo in and out, which is what those buffers are.
    // Mono in with mono out is refused for the same reason: it is where the wrapper falls back to.
    const auto input = layouts.getMainInputChannelSet();

    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono());
}

float OlvaAudioProcessor::getParameterValue (const char* id) const
{
    return apvts.getRawParameterValue (id)->load();
}

void OlvaAudioProcessor::updateHostTempo (juce::MidiBuffer& midi)
{
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm.store (juce::jlimit (30, 300, juce::roundToInt (*bpm)));

    for (const auto metadata : midi)
    {
        // Only a tempo meta event is turned into a message, so a long event
        // never makes the audio thread copy it onto the heap.
        if (metadata.numBytes < 2 || metadata.data[0] != 0xff || metadata.data[1] != 0x51)
            continue;

        const auto message = metadata.getMessage();

        if (! message.isTempoMetaEvent())
            continue;

        const auto secondsPerQuarterNote = message.getTempoSecondsPerQuarterNote();

        if (secondsPerQuarterNote > 0.0)
            hostBpm.store (juce::jlimit (30, 300, juce::roundToInt (60.0 / secondsPerQuarterNote)));
    }
}

void OlvaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    updateHostTempo (midi);

    const auto numFrames = buffer.getNumSamples();

    if (numFrames == 0)
        return;

    using namespace olva;

    const auto tapDelaySeconds = TapDelayTime::forBlock (getParameterValue (ParamID::sync) > 0.5f, hostBpm.load());
    const auto tapDelaySamples = [&] (const char* note, const char* subdivision, const char* time)
    {
        return tapDelaySeconds (juce::roundToInt (getParameterValue (note)),
                                juce::roundToInt (getParameterValue (subdivision)),
                                getParameterValue (time) * 0.001)
             * currentSampleRate;
    };

    BlockValues v;
    v.dual = juce::roundToInt (getParameterValue (ParamID::mode)) == dualMode;
    v.delay1 = tapDelaySamples (ParamID::note1, ParamID::subdiv1, ParamID::time1);
    v.delay2 = tapDelaySamples (ParamID::note2, ParamID::subdiv2, ParamID::time2);
    v.wet = percent (getParameterValue (ParamID::dryWet), 0.0f);
    v.dry = 1.0f - v.wet;
    v.feedback1 = percent (getParameterValue (ParamID::fb1), 0.0f);
    v.feedback2 = percent (getParameterValue (ParamID::fb2), 0.0f);
    const auto pan1 = percent (getParameterValue (ParamID::pan1), -1.0f);
    const auto pan2 = percent (getParameterValue (ParamID::pan2), -1.0f);

    // Lines that were never prepared read as silence, exactly as both taps off.
    const auto prepared = delayL1.getSize() > 0;
    v.tap1On = prepared && juce::roundToInt (getParameterValue (ParamID::subdiv1)) != subdivisionNone;
    v.tap2On = prepared && juce::roundToInt (getParameterValue (ParamID::subdiv2)) != subdivisionNone;

    if (buffer.getNumChannels() < 2)
        return;

    // Mono in: the one input feeds both sides, as a mono file does in olva-render.
    if (getTotalNumInputChannels() == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, numFrames);

    panGains (pan1, v.gain1Left, v.gain1Right);
    panGains (pan2, v.gain2Left, v.gain2Right);

    LineCursor l1, r1, l2, r2;

    if (prepared)
    {
        l1.start (delayL1, v.delay1);
        r1.start (delayR1, v.delay1);
        l2.start (delayL2, v.delay2);
        r2.start (delayR2, v.delay2);
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    silenceNonFinite (left, numFrames);
    silenceNonFinite (right, numFrames);

    if (v.dual)
        runRouting<true> (v, l1, r1, l2, r2, left, right, numFrames);
    else
        runRouting<false> (v, l1, r1, l2, r2, left, right, numFrames);
}

double OlvaAudioProcessor::getTailLengthSeconds() const
{
    const auto feedback1 = getParameterValue (olva::ParamID::fb1) * 0.01f;
    const auto feedback2 = getParameterValue (olva::ParamID::fb2) * 0.01f;

    if (std::isnan (feedback1) || std::isnan (feedback2))
        return olva::maxDelaySeconds;

    const auto loudest = juce::jmax (feedback1, feedback2);

    if (loudest < 0.01f)
        return 1.5;

    return juce::jlimit (1.5, 12.0, 4.0 / juce::jmax (1.0 - loudest, 0.001));
}

juce::AudioProcessorEditor* OlvaAudioProcessor::createEditor()
{
    return new OlvaAudioProcessorEditor (*this);
}


juce::AudioProcessor*& olva::lastCreatedPlugin()
{
    static thread_local juce::AudioProcessor* processor = nullptr;
    return processor;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return olva::lastCreatedPlugin() = new OlvaAudioProcessor();
}
