// Runs a few seconds of noise through a built plug-in loaded with JUCE's hosting classes, at 48 kHz
// in blocks of the given size, for counting instructions under callgrind (see bench/hosted_instructions).
//
//     OlvaHostedFrames vst3|lv2 PATH SECONDS BLOCK_SIZE [ROUTING]
//         ROUTING: pingpong ("Ping-Pong" with both taps synced, the default), still ("Ping-Pong" at
//                  free times of 300 and 450 ms), or an automation lane drawn on those settings
//                  (bench/lib/AutomationLanes.h)
//
// hostedBlock() is the call counted: the host's side of it, the plug-in's wrapper and its processBlock.

#include "lib/AutomationLanes.h"
#include "processor/OlvaAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>

namespace
{
constexpr double sampleRate = 48000.0;

/** One block through the hosted plug-in. */
[[gnu::noinline]] void hostedBlock (juce::AudioProcessor& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    plugin.processBlock (buffer, midi);
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::File& path, int blockSize)
{
    auto identifier = path.getFullPathName();

    // An LV2 host knows plug-ins by URI, found in the folders it searches: the bundle's own.
    if (dynamic_cast<juce::LV2PluginFormat*> (&format) != nullptr)
    {
        format.searchPathsForPlugins (juce::FileSearchPath (path.getParentDirectory().getFullPathName()), false);
        identifier = OLVA_LV2_URI;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, identifier);
    juce::String error;
    return found.isEmpty() ? nullptr : format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

int usage (const char* program)
{
    std::fprintf (stderr, "usage: %s vst3|lv2 PATH SECONDS BLOCK_SIZE [pingpong|still|LANE]\n", program);
    return 2;
}
}

int main (int argc, char** argv)
{
    if (argc != 5 && argc != 6)
        return usage (argv[0]);

    const juce::String kind (argv[1]), routing (argc == 6 ? argv[5] : "pingpong");
    const auto seconds = juce::String (argv[3]).getIntValue(), blockSize = juce::String (argv[4]).getIntValue();
    const auto* lane = olva::automation::automationLaneNamed (routing.toStdString());

    if ((kind != "vst3" && kind != "lv2") || seconds <= 0 || blockSize < 1 || (lane == nullptr && routing != "pingpong" && routing != "still"))
        return usage (argv[0]);

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioPluginFormat> format;

    if (kind == "vst3")
        format = std::make_unique<juce::VST3PluginFormat>();
    else
        format = std::make_unique<juce::LV2PluginFormat>();

    auto plugin = load (*format, juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), blockSize);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "%s: no plug-in in %s\n", argv[0], argv[2]);
        return 1;
    }

    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);

    // Olva's parameters by their IDs, through the names and ranges the processor gives them.
    olva::OlvaAudioProcessor reference;
    const auto set = [&] (const char* id, float plainValue) {
        const auto* ours = reference.apvts.getParameter (id);

        for (auto* hosted : plugin->getParameters())
            if (hosted->getName (100) == ours->getName (100))
                olva::automation::setPlainValue (*hosted, *ours, plainValue);
    };

    set ("mode", 0.0f);   // "Ping-Pong"

    if (routing != "pingpong")
        for (const auto& [id, value] : olva::automation::automationLaneSettings)
            set (id, value);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    juce::MidiBuffer midi;
    const auto numBlocks = seconds * (int) sampleRate / blockSize;

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);

        if (lane != nullptr)
            set (lane->id, lane->valueAt ((double) block / numBlocks));

        hostedBlock (*plugin, buffer, midi);
    }

    plugin->releaseResources();
    std::printf ("frames %d\n", numBlocks * blockSize);
    return 0;
}
