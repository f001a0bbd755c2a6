// A real host's view: the built VST3 and LV2 plug-ins, loaded through JUCE's
// hosting classes, show the thirteen parameters and process audio exactly as the
// processor does in-process.
//
//     OlvaHostTests PATH/olva.vst3 PATH/olva.lv2

#include "processor/OlvaAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
juce::String vst3Path, lv2Path;

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format, const juce::String& path)
{
    // An LV2 host knows plug-ins by URI: it finds them by searching the folder that holds the bundle.
    auto identifier = path;

    if (dynamic_cast<juce::LV2PluginFormat*> (&format) != nullptr)
    {
        const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (juce::File (path).getParentDirectory().getFullPathName()), false);
        EXPECT_EQ (uris, juce::StringArray ("https://olva-audio.org/plugins/olva"));
        identifier = uris[0];
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, identifier);

    if (found.isEmpty())
    {
        ADD_FAILURE() << format.getName() << " found no plug-in in " << path;
        return {};
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

/** An impulse on each side, run through in blocks of 512 at 48 kHz. */
std::vector<float> renderImpulses (juce::AudioProcessor& processor)
{
    constexpr int numSamples = 60000, blockSize = 512;
    processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    std::vector<float> output;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        buffer.clear();

        if (start == 0)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 100, -1.0f);
        }

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            output.insert (output.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + blockSize);
    }

    processor.releaseResources();
    return output;
}

/** The hosted plug-in's parameter of the given name, or none. */
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

void expectSameAudio (juce::AudioProcessor& plugin, juce::AudioProcessor& reference)
{
    const auto fromPlugin = renderImpulses (plugin);
    const auto inProcess = renderImpulses (reference);
    ASSERT_EQ (fromPlugin.size(), inProcess.size());

    for (size_t i = 0; i < inProcess.size(); ++i)
        ASSERT_EQ (fromPlugin[i], inProcess[i]) << "sample " << i;
}
}

TEST (Host, LoadsTheVst3)
{
    juce::VST3PluginFormat format;
    auto plugin = loadPlugin (format, vst3Path);
    ASSERT_NE (plugin, nullptr);

    OlvaAudioProcessor reference;
    const auto& expected = reference.getParameters();
    const auto& hosted = plugin->getParameters();

    EXPECT_EQ (plugin->getName(), "olva");
    ASSERT_EQ (hosted.size(), expected.size() + 1);

    for (int i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (hosted[i]->getName (100), expected[i]->getName (100)) << "parameter " << i;
        EXPECT_NEAR (hosted[i]->getDefaultValue(), expected[i]->getDefaultValue(), 1.0e-6f) << "parameter " << i;
        EXPECT_NEAR (hosted[i]->getValue(), expected[i]->getValue(), 1.0e-6f) << "parameter " << i;
    }

    // JUCE's VST3 wrapper adds its bypass switch after our parameters.
    EXPECT_EQ (hosted.getLast()->getName (100), "Bypass");

    expectSameAudio (*plugin, reference);
}

TEST (Host, LoadsTheLv2)
{
    OlvaAudioProcessor reference;

    // The bundle declares the parameters in our order; JUCE's LV2 host lists them sorted by URI,
    // so here each is found by name.
    const auto description = juce::File (lv2Path).getChildFile ("dsp.ttl").loadFileAsString();
    int previousPosition = -1;

    for (auto* parameter : reference.getParameters())
    {
        const auto position = description.indexOf ("rdfs:label \"" + parameter->getName (100) + "\"");
        EXPECT_GT (position, previousPosition) << parameter->getName (100);
        previousPosition = position;
    }

    juce::LV2PluginFormat format;
    auto plugin = loadPlugin (format, lv2Path);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "olva");
    EXPECT_EQ (plugin->getParameters().size(), reference.getParameters().size() + 1);   // and JUCE's bypass

    for (auto* expected : reference.getParameters())
    {
        auto* hosted = parameterNamed (*plugin, expected->getName (100));
        ASSERT_NE (hosted, nullptr) << expected->getName (100);
        EXPECT_NEAR (hosted->getDefaultValue(), expected->getDefaultValue(), 1.0e-6f) << expected->getName (100);
        EXPECT_NEAR (hosted->getValue(), expected->getValue(), 1.0e-6f) << expected->getName (100);
    }

    expectSameAudio (*plugin, reference);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s PATH/olva.vst3 PATH/olva.lv2\n", argv[0]);
        return 2;
    }

    vst3Path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName();
    lv2Path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).getFullPathName();

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
