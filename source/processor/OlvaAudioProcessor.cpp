#include "OlvaAudioProcessor.h"
#include "engine/TapDelayFormula.h"
#include "editor/OlvaAudioProcessorEditor.h"
#include "presets/PluginState.h"

#include <cmath>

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

/** A parameter's value holder, by its ID. */
const std::atomic<float>& valueOf (const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* value = tree.getRawParameterValue (id);
    jassert (value != nullptr);
    return *value;
}

/** A percentage as a factor, limited to lowest .. 1; a value that is not a number counts as 0. */
float limitedFactorOfPercent (float value, float lowest) noexcept
{
    return value != value ? juce::jmax (lowest, 0.0f) : juce::jlimit (lowest, 1.0f, value * 0.01f);
}
}

//==============================================================================
OlvaAudioProcessor::OlvaAudioProcessor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true).withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, PluginState::treeType, createParameterLayout())
{
}

juce::AudioProcessorValueTreeState::ParameterLayout OlvaAudioProcessor::createParameterLayout()
{
    using namespace olva;

    const auto modes = modeChoices();
    const auto notes = noteChoices();
    const auto subdivisions = subdivisionChoices();

    const auto choice = [] (const char* id, const char* name, const juce::StringArray& choices, int defaultIndex) {
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, defaultIndex);
    };

    const auto number = [] (const char* id, const char* name, float start, float end, float defaultValue) {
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
    lastCoefficientsKnown = false;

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

OlvaAudioProcessor::ParameterHolders::ParameterHolders (const juce::AudioProcessorValueTreeState& tree)
    : mode (valueOf (tree, olva::ParamID::mode)), sync (valueOf (tree, olva::ParamID::sync)),
      time1 (valueOf (tree, olva::ParamID::time1)), time2 (valueOf (tree, olva::ParamID::time2)),
      dryWet (valueOf (tree, olva::ParamID::dryWet)), note1 (valueOf (tree, olva::ParamID::note1)),
      subdiv1 (valueOf (tree, olva::ParamID::subdiv1)), pan1 (valueOf (tree, olva::ParamID::pan1)),
      fb1 (valueOf (tree, olva::ParamID::fb1)), note2 (valueOf (tree, olva::ParamID::note2)),
      subdiv2 (valueOf (tree, olva::ParamID::subdiv2)), pan2 (valueOf (tree, olva::ParamID::pan2)),
      fb2 (valueOf (tree, olva::ParamID::fb2))
{
}

// Inline: it runs once per block, and a call costs a small block more than its work.
inline void OlvaAudioProcessor::updateHostTempo (juce::MidiBuffer& midi)
{
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm.store (juce::jlimit (olva::slowestBpm, olva::fastestBpm, juce::roundToInt (*bpm)));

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
            hostBpm.store (juce::jlimit (olva::slowestBpm, olva::fastestBpm, juce::roundToInt (60.0 / secondsPerQuarterNote)));
    }
}

BlockCoefficients OlvaAudioProcessor::workOutCoefficients (const ParameterSnapshot& p) const noexcept
{
    using namespace olva;

    const auto tapDelaySeconds = TapDelayFormula::forBlock (p.sync > 0.5f, p.bpm);
    const auto tapDelaySamples = [&] (float note, float subdivision, float time) {
        return tapDelaySeconds (juce::roundToInt (note), juce::roundToInt (subdivision), time * 0.001) * currentSampleRate;
    };

    BlockCoefficients v;
    v.dual = juce::roundToInt (p.mode) == dualMode;
    v.delay1 = tapDelaySamples (p.note1, p.subdiv1, p.time1);
    v.delay2 = tapDelaySamples (p.note2, p.subdiv2, p.time2);
    v.wet = limitedFactorOfPercent (p.dryWet, 0.0f);
    v.dry = 1.0f - v.wet;
    v.feedback1 = limitedFactorOfPercent (p.fb1, 0.0f);
    v.feedback2 = limitedFactorOfPercent (p.fb2, 0.0f);

    // Lines that were never prepared read as silence, exactly as both taps off.
    const auto prepared = delayL1.getSize() > 0;
    v.tap1On = prepared && juce::roundToInt (p.subdiv1) != subdivisionNone;
    v.tap2On = prepared && juce::roundToInt (p.subdiv2) != subdivisionNone;

    panGains (limitedFactorOfPercent (p.pan1, -1.0f), v.gain1Left, v.gain1Right);
    panGains (limitedFactorOfPercent (p.pan2, -1.0f), v.gain2Left, v.gain2Right);
    return v;
}

void OlvaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    updateHostTempo (midi);

    const auto numFrames = buffer.getNumSamples();

    if (numFrames == 0)
        return;

    const auto plain = parameters.read (hostBpm.load());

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
    const auto feedback1 = getParameterValue (parameters.fb1) * 0.01f;
    const auto feedback2 = getParameterValue (parameters.fb2) * 0.01f;

    if (std::isnan (feedback1) || std::isnan (feedback2))
        return olva::maxDelaySeconds;

    const auto loudest = juce::jmax (feedback1, feedback2);

    if (loudest < 0.01f)
        return 1.5;

    return juce::jlimit (1.5, olva::maxDelaySeconds, 4.0 / juce::jmax (1.0 - loudest, 0.001));
}

void OlvaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    PluginState::write (apvts.copyState(), currentPresetFile, destData);
}

void OlvaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto restored = PluginState::read (data, sizeInBytes, apvts);

    if (! restored)
        return;

    currentPresetFile = restored->presetPath;

    if (restored->parameters.isValid())
        apvts.replaceState (restored->parameters);
}

juce::AudioProcessorEditor* OlvaAudioProcessor::createEditor()
{
    return new OlvaAudioProcessorEditor (*this);
}
