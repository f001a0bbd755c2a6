#include "OlvaAudioProcessor.h"
#include "engine/TapDelayFormula.h"
#include "editor/OlvaAudioProcessorEditor.h"
#include "presets/PluginState.h"

#include <cmath>

namespace olva
{
namespace
{
    /** π/4, as the float the pan law is written with. */
    constexpr float quarterPi = 0.7853982f;

    /** Constant-power pan: -1 is full left, 0 the centre, 1 full right. */
    void panGains (float pan, float& gainLeft, float& gainRight) noexcept
    {
        const auto theta = (pan + 1.0f) * quarterPi;
        gainLeft = std::cos (theta);
        gainRight = std::sin (theta);
    }

    /** A percentage as a factor, limited to lowest .. 1; a value that is not a number counts as 0. */
    float limitedFactorOfPercent (float value, float lowest) noexcept
    {
        return value != value ? juce::jmax (lowest, 0.0f) : juce::jlimit (lowest, 1.0f, value * 0.01f);
    }
}

//==============================================================================
OlvaAudioProcessor::OlvaAudioProcessor()
    : OlvaAudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout {})
{
}

OlvaAudioProcessor::OlvaAudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true).withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (layout),
      apvts (*this, nullptr, PluginState::treeType, std::move (layout))
{
}

const juce::String OlvaAudioProcessor::getName() const
{
    return "olva";
}

void OlvaAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    lastCoefficientsKnown = false;

    for (auto* line : { &delayL1, &delayR1, &delayL2, &delayR2 })
        line->prepare (sampleRate, maxDelaySeconds);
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

// Inline: it runs once per block, and a call costs a small block more than its work.
inline OlvaAudioProcessor::ParameterSnapshot OlvaAudioProcessor::readParameters (int bpm) const noexcept
{
    const auto tap = [] (const TapParameters& t) {
        return ParameterSnapshot::Tap { t.note.getIndex(), t.subdivision.getIndex(), t.time.get(), t.pan.get(), t.feedback.get() };
    };

    return { parameters.mode.getIndex(), parameters.sync.get() ? 1 : 0, parameters.dryWet.get(), tap (parameters.tap1), tap (parameters.tap2), bpm };
}

// Inline: it runs once per block, and a call costs a small block more than its work.
inline void OlvaAudioProcessor::updateHostTempo (juce::MidiBuffer& midi)
{
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                if (const auto whole = wholeBpm (*bpm))
                    hostBpm.store (*whole);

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
            if (const auto whole = wholeBpm (60.0 / secondsPerQuarterNote))
                hostBpm.store (*whole);
    }
}

void OlvaAudioProcessor::useAppTempo (std::unique_ptr<AppTempo> tempo)
{
    appTempo = std::move (tempo);
    setPlayHead (appTempo.get());
}

std::optional<int> OlvaAudioProcessor::wholeBpm (double bpm) noexcept
{
    if (! std::isfinite (bpm))
        return {};

    return juce::roundToInt (juce::jlimit ((double) slowestBpm, (double) fastestBpm, bpm));
}

BlockCoefficients OlvaAudioProcessor::workOutCoefficients (const ParameterSnapshot& p) const noexcept
{
    const auto tapDelaySeconds = TapDelayFormula::forBlock (p.sync != 0, p.bpm);
    const auto tapDelaySamples = [&] (const ParameterSnapshot::Tap& tap) {
        return tapDelaySeconds (tap.note, tap.subdivision, tap.time * 0.001) * currentSampleRate;
    };

    // Lines that were never prepared read as silence, exactly as both taps off.
    const auto prepared = delayL1.getSize() > 0;
    const auto isOn = [&] (const ParameterSnapshot::Tap& tap) { return prepared && tap.subdivision != subdivisionNone; };

    BlockCoefficients v;
    v.dual = p.mode == dualMode;
    v.delay1 = tapDelaySamples (p.tap1);
    v.delay2 = tapDelaySamples (p.tap2);
    v.wet = limitedFactorOfPercent (p.dryWet, 0.0f);
    v.dry = 1.0f - v.wet;
    v.feedback1 = limitedFactorOfPercent (p.tap1.feedback, 0.0f);
    v.feedback2 = limitedFactorOfPercent (p.tap2.feedback, 0.0f);
    v.tap1On = isOn (p.tap1);
    v.tap2On = isOn (p.tap2);

    panGains (limitedFactorOfPercent (p.tap1.pan, -1.0f), v.gain1Left, v.gain1Right);
    panGains (limitedFactorOfPercent (p.tap2.pan, -1.0f), v.gain2Left, v.gain2Right);
    return v;
}

void OlvaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    updateHostTempo (midi);

    const auto numFrames = buffer.getNumSamples();

    if (numFrames == 0)
        return;

    const auto plain = readParameters (hostBpm.load());

    if (! lastCoefficientsKnown || ! plain.sameAs (lastSnapshot))
    {
        lastCoefficients = workOutCoefficients (plain);
        lastSnapshot = plain;

        if (lastCoefficientsKnown)
            smoother.moveTowards (lastCoefficients);
        else
            smoother.startAt (lastCoefficients, currentSampleRate);

        lastCoefficientsKnown = true;
    }

    if (buffer.getNumChannels() < 2)
        return;

    // Mono in: the one input feeds both sides, as a mono file does in olva-render.
    if (getTotalNumInputChannels() == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, numFrames);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // While a value moves, the smoother runs the first frames one by one; the block loop runs the
    // rest, all of a block whose values hold still.
    const auto moved = smoother.isSettled() ? 0 : smoother.process (lines, left, right, numFrames);

    if (moved < numFrames)
        processDelayBlock (lastCoefficients, lines, left + moved, right + moved, numFrames - moved);
}

double OlvaAudioProcessor::getTailLengthSeconds() const
{
    const auto feedback1 = parameters.tap1.feedback.get() * 0.01f;
    const auto feedback2 = parameters.tap2.feedback.get() * 0.01f;

    if (std::isnan (feedback1) || std::isnan (feedback2))
        return maxDelaySeconds;

    const auto loudest = juce::jmax (feedback1, feedback2);

    if (loudest < 0.01f)
        return 1.5;

    return juce::jlimit (1.5, maxDelaySeconds, 4.0 / juce::jmax (1.0 - loudest, 0.001));
}

void OlvaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    PluginState::write (apvts.copyState(), presets.currentPath(), destData);
}

bool OlvaAudioProcessor::restoreStateForPreset (const void* data, int sizeInBytes)
{
    const auto restoredParameters = restoreState (data, sizeInBytes);
    updateHostDisplay();
    return restoredParameters;
}

void OlvaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool OlvaAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto restored = PluginState::read (data, sizeInBytes, apvts);

    if (! restored)
        return false;

    presets.takeCurrentFromState (restored->presetPath);

    if (! restored->parameters.isValid())
        return false;

    apvts.replaceState (restored->parameters);
    return true;
}

juce::AudioProcessorEditor* OlvaAudioProcessor::createEditor()
{
    return new OlvaAudioProcessorEditor (*this);
}
}
