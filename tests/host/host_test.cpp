// A real host's view: the built VST3 and LV2 plug-ins, loaded through JUCE's
// hosting classes, show the thirteen parameters and process audio exactly as the
// processor does in-process.
//
//     OlvaHostTests PATH/olva.vst3 PATH/olva.lv2

#include "bench/lib/AutomationLanes.h"
#include "TestHelpers.h"
#include "HostCheck.h"
#include "processor/FactoryPresets.h"

#include <gtest/gtest.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

using namespace olva;
using namespace olva::test;

namespace
{
juce::String vst3Path, lv2Path;

const juce::String olvaUri { OLVA_LV2_URI };

/** A search folder as a musician's machine has one: the bundle under test beside an unrelated
    plug-in whose URI an LV2 search lists before Olva's. */
struct Lv2SearchFolder
{
    explicit Lv2SearchFolder (const juce::File& bundle)
    {
        folder.getFile().createDirectory();
        EXPECT_TRUE (bundle.copyDirectoryTo (folder.getFile().getChildFile (bundle.getFileName())));

        const auto other = folder.getFile().getChildFile ("other.lv2");
        other.createDirectory();
        other.getChildFile ("manifest.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                                             "<http://a.example/other> a lv2:Plugin ; lv2:binary <other.so> ; rdfs:seeAlso <other.ttl> .\n");
        other.getChildFile ("other.ttl").replaceWithText ("@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                                                          "<http://a.example/other> doap:name \"Another Analyzer\" .\n");
    }

    ~Lv2SearchFolder() { folder.getFile().deleteRecursively(); }

    juce::TemporaryFile folder { "olva-lv2" };
};

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format, const juce::String& path)
{
    // An LV2 host knows plug-ins by URI: it finds them by searching folders of bundles, and lists
    // every plug-in it knows, ours among others.
    auto identifier = path;
    static std::unique_ptr<Lv2SearchFolder> searchFolder;   // kept while the plug-in's library is loaded

    if (dynamic_cast<juce::LV2PluginFormat*> (&format) != nullptr)
    {
        searchFolder = std::make_unique<Lv2SearchFolder> (juce::File (path));
        const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (searchFolder->folder.getFile().getFullPathName()), false);
        EXPECT_TRUE (uris.contains ("http://a.example/other")) << uris.joinIntoString (" ").toStdString();
        EXPECT_TRUE (uris.contains (olvaUri)) << uris.joinIntoString (" ").toStdString();
        identifier = olvaUri;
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

/** The folder of an Olva installed where JUCE's LV2 host also looks (it loads every bundle in the
    system's folders, and would take that Olva instead of the bundle under test), or nothing. */
juce::String installedLv2Olva()
{
    for (const auto& folder : { "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib64/lv2", "/usr/local/lib64/lv2" })
        for (const auto& manifest : juce::File (folder).findChildFiles (juce::File::findFiles, true, "manifest.ttl"))
            if (manifest.loadFileAsString().contains (olvaUri))
                return manifest.getParentDirectory().getFullPathName();

    return {};
}

/** What a host asks once and relies on, as the hosted plug-in answers it: an effect of stereo
    in and out, no MIDI either way, no latency even at the longest delay, one program whose name
    and number stay as they are, and an editor. */
void expectFixedAnswers (juce::AudioPluginInstance& plugin)
{
    const auto description = plugin.getPluginDescription();
    EXPECT_EQ (description.name, "olva");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin.getBusCount (true), 1);
    EXPECT_EQ (plugin.getBusCount (false), 1);
    EXPECT_EQ (plugin.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin.getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_TRUE (plugin.hasEditor());

    // JUCE's LV2 host lists a bundle's presets as programs: the factory presets.
    if (description.pluginFormatName == "LV2")
    {
        EXPECT_EQ (plugin.getNumPrograms(), (int) factoryPresets().size());
    }
    else
    {
        EXPECT_LE (plugin.getNumPrograms(), 1);
        plugin.setCurrentProgram (3);
        plugin.changeProgramName (0, "Renamed");
        EXPECT_EQ (plugin.getCurrentProgram(), 0);
        EXPECT_NE (plugin.getProgramName (0), "Renamed");
    }

    if (auto* time = parameterNamed (plugin, "Time 1 [ms]"))
        time->setValueNotifyingHost (1.0f);

    plugin.prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin.getLatencySamples(), 0);
    plugin.releaseResources();
}

/** Sets a hosted plug-in's parameters by Olva's parameter IDs, through the names and ranges the
    processor gives them. */
struct HostedParameters
{
    juce::AudioPluginInstance& plugin;
    OlvaAudioProcessor reference {};

    void set (const char* id, float plainValue)
    {
        auto* ours = reference.apvts.getParameter (id);
        auto* hosted = parameterNamed (plugin, ours->getName (100));
        EXPECT_NE (hosted, nullptr) << id;

        if (hosted != nullptr)
            olva::automation::setPlainValue (*hosted, *ours, plainValue);
    }
};

/** A change a musician makes: one value set between two blocks, or an automation lane that
    draws the value from `from` to `to` over a second, a new value every block. */
struct Change
{
    const char* id;
    float from, to;
    bool lane = false;
};

/** How far above the steady signal's the second difference spikes in the second after a change
    begins, as a host makes it: a 233 Hz sine at 48 kHz, with sync off, Time 1 300 ms, Time 2
    450 ms, both feedbacks 30 %, Dry/Wet 50 %. */
float clickDecibels (juce::AudioPluginInstance& plugin, const Change& change, int blockSize)
{
    const int rate = 48000, changeAt = 2 * rate / blockSize * blockSize;
    HostedParameters parameters { plugin };
    const auto set = [&] (const char* id, float plainValue) { parameters.set (id, plainValue); };

    for (const auto& [parameterId, value] : { std::pair { "sync", 0.0f }, { "time1", 300.0f }, { "time2", 450.0f }, { "fb1", 30.0f }, { "fb2", 30.0f }, { "drywet", 50.0f }, { "pan1", -100.0f }, { "pan2", 100.0f } })
        set (parameterId, value);

    set (change.id, change.from);
    plugin.setPlayConfigDetails (2, 2, rate, blockSize);
    plugin.prepareToPlay (rate, blockSize);

    olva::test::Stereo output (7 * rate / blockSize * blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.size(); start += blockSize)
    {
        if (change.lane && start >= changeAt && start < changeAt + rate)
            set (change.id, olva::automation::AutomationLane { change.id, change.id, change.from, change.to }.valueAt ((double) (start - changeAt + blockSize) / rate));
        else if (start == changeAt)
            set (change.id, change.to);

        for (int i = 0; i < blockSize; ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, olva::test::clickTestTone (start + i, rate));

        plugin.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), blockSize, output.left.begin() + start);
        std::copy_n (buffer.getReadPointer (1), blockSize, output.right.begin() + start);
    }

    plugin.releaseResources();
    return juce::Decibels::gainToDecibels (olva::test::spikeOverSteady (output, changeAt, rate));
}

/** A musician's changes through the host, in a DAW's smallest blocks and in common ones: none may
    spike more than 6 dB (twice) over the steady signal. */
void expectNoClicks (juce::AudioPluginInstance& plugin)
{
    const Change changes[] = {
        { "drywet", 50.0f, 100.0f },
        { "drywet", 50.0f, 0.0f },
        { "pan1", 0.0f, 100.0f },
        { "time1", 300.0f, 301.0f },
        { "time1", 300.0f, 600.0f },
        { "fb1", 30.0f, 90.0f },
        { "pan1", -100.0f, 100.0f, true },
        { "time1", 300.0f, 600.0f, true },
    };

    for (const auto blockSize : { 16, 512 })
    {
        for (const auto& c : changes)
        {
            const auto decibels = clickDecibels (plugin, c, blockSize);
            const auto name = juce::String (c.id) + " " + juce::String (c.from) + (c.lane ? " along a lane to " : " -> ") + juce::String (c.to)
                              + ", blocks of " + juce::String (blockSize);
            std::cout << plugin.getPluginDescription().pluginFormatName << ": " << name << ": " << juce::String (decibels, 1)
                      << " dB over the steady signal\n";
            EXPECT_LE (decibels, 6.0f) << name;
        }
    }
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
    expectFixedAnswers (*plugin);
    expectNoClicks (*plugin);
}

/** The built VST3 plug-in, loaded, and its own audio component, as a host holds it. */
struct LoadedVst3
{
    LoadedVst3()
    {
        struct : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { found = static_cast<Steinberg::Vst::IComponent*> (client.getIComponentPtr()); }
            Steinberg::Vst::IComponent* found = nullptr;
        } visitor;

        if (plugin != nullptr)
            plugin->getExtensions (visitor);

        component = visitor.found;
    }

    bool isLoaded() const { return component != nullptr; }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> plugin = loadPlugin (format, vst3Path);
    Steinberg::Vst::IComponent* component = nullptr;
};

/** Plays the input through the component's own VST3 calls, as a host makes them: processing set
    up for blocks of at most setUpFor frames, then the input in blocks of blockSize. */
olva::test::Stereo processThroughVst3Calls (Steinberg::Vst::IComponent& component, int setUpFor, int blockSize, const olva::test::Stereo& input)
{
    using namespace Steinberg;
    FUnknownPtr<Vst::IAudioProcessor> processor (&component);
    olva::test::Stereo output (input.size());

    if (! processor)
    {
        ADD_FAILURE() << "the component is no audio processor";
        return output;
    }

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, setUpFor, 48000.0 };
    EXPECT_EQ (processor->setupProcessing (setup), kResultOk);
    component.activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component.activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    component.setActive (true);
    processor->setProcessing (true);

    std::vector<float> in[2], out[2];
    for (auto* channels : { in, out })
        for (int c = 0; c < 2; ++c)
            channels[c].assign ((size_t) blockSize, 0.0f);

    float* ins[] = { in[0].data(), in[1].data() };
    float* outs[] = { out[0].data(), out[1].data() };

    for (int start = 0; start < input.size(); start += blockSize)
    {
        const auto n = std::min (blockSize, input.size() - start);
        std::copy_n (input.left.begin() + start, n, in[0].begin());
        std::copy_n (input.right.begin() + start, n, in[1].begin());

        Vst::AudioBusBuffers inputBus {}, outputBus {};
        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = ins;
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outs;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        EXPECT_EQ (processor->process (data), kResultOk);
        std::copy_n (out[0].begin(), n, output.left.begin() + start);
        std::copy_n (out[1].begin(), n, output.right.begin() + start);
    }

    processor->setProcessing (false);
    component.setActive (false);
    return output;
}

// Ardour 7 on a mono track with strict I/O, its default: with the plug-in inactive it asks for
// stereo in with mono out, then processes with two channels on each bus all the same, the
// track's one channel on the first input and silence on the second, and keeps the first output.
// Those calls are made here through the plug-in's own VST3 interfaces, as Ardour makes them.
TEST (Host, TheVst3OnAMonoTrackInArdourPlaysTheDelay)
{
    using namespace Steinberg;

    LoadedVst3 vst3;
    ASSERT_TRUE (vst3.isLoaded());
    auto* component = vst3.component;
    FUnknownPtr<Vst::IAudioProcessor> processor (component);
    ASSERT_TRUE (processor);

    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo, mono = Vst::SpeakerArr::kMono;
    processor->setBusArrangements (&stereo, 1, &stereo, 1);
    processor->setBusArrangements (&stereo, 1, &mono, 1);   // refused: the plug-in keeps stereo out

    Vst::SpeakerArrangement output = 0;
    ASSERT_EQ (processor->getBusArrangement (Vst::kOutput, 0, output), kResultOk);
    EXPECT_EQ (output, Vst::SpeakerArr::kStereo);

    constexpr int blockSize = 512, numSamples = 118 * blockSize;
    olva::test::Stereo input (numSamples);
    input.left[0] = 1.0f;
    const auto heard = processThroughVst3Calls (*component, blockSize, blockSize, input).left;   // the track keeps the first output

    // The in-process processor, given the same two inputs: what the track plays is its left side.
    OlvaAudioProcessor reference;
    reference.prepareToPlay (48000.0, blockSize);
    const auto expected = olva::test::render (reference, input);

    ASSERT_EQ (heard.size(), (size_t) numSamples);
    EXPECT_EQ (heard[0], 0.5f);            // the dry signal, not silence
    EXPECT_FLOAT_EQ (heard[8000], 0.5f);   // tap 1's first repeat

    for (int i = 0; i < numSamples; ++i)
        ASSERT_EQ (heard[(size_t) i], expected.left[(size_t) i]) << i;
}

// Hosts break the rules too: a block longer than processing was set up for, or one after a
// setup of no frames at all, plays as the same audio in blocks the host announced.
TEST (Host, TheVst3PlaysBlocksLongerThanItWasSetUpFor)
{
    LoadedVst3 vst3;
    ASSERT_TRUE (vst3.isLoaded());
    auto* component = vst3.component;

    auto input = olva::test::noise (48000, 7, 0.5f);
    OlvaAudioProcessor reference;
    reference.prepareToPlay (48000.0, 512);
    const auto expected = olva::test::render (reference, input);

    const struct
    {
        int setUpFor, blockSize;
    } cases[] { { 512, 4096 }, { 0, 512 }, { 1, 3000 }, { 512, 48000 } };

    for (const auto& c : cases)
    {
        const auto output = processThroughVst3Calls (*component, c.setUpFor, c.blockSize, input);
        EXPECT_TRUE (output.left == expected.left && output.right == expected.right)
            << "set up for " << c.setUpFor << ", blocks of " << c.blockSize;
    }
}

/** Bytes as a stream that a host hands the plug-in, and takes its state into. */
struct StateStream
{
    Steinberg::IPtr<Steinberg::MemoryStream> stream = Steinberg::owned (new Steinberg::MemoryStream());

    static std::string of (Steinberg::Vst::IComponent& component)
    {
        StateStream saved;
        EXPECT_EQ (component.getState (saved.stream), Steinberg::kResultOk);
        return { saved.stream->getData(), (size_t) saved.stream->getSize() };
    }

    static Steinberg::tresult restore (Steinberg::Vst::IComponent& component, const std::string& bytes)
    {
        StateStream given;
        given.stream->write (const_cast<char*> (bytes.data()), (Steinberg::int32) bytes.size(), nullptr);
        return component.setState (given.stream);
    }
};

// A project file damaged where JUCE's VST3 wrapper ends Olva's state with its own private data
// ([int64 0][a value tree][uint64 its size]"JUCEPrivateData") must open: the state is refused and
// the plug-in keeps its values, and a state as Olva saves it restores byte for byte.
TEST (Host, TheVst3RefusesADamagedStateAndKeepsItsValues)
{
    LoadedVst3 vst3;
    ASSERT_TRUE (vst3.isLoaded());
    auto* component = vst3.component;

    const std::string identifier = "JUCEPrivateData";
    const auto asIs = StateStream::of (*component);
    ASSERT_GT (asIs.size(), identifier.size() + 16);
    ASSERT_EQ (asIs.substr (asIs.size() - identifier.size()), identifier);

    uint64_t treeSize = 0;
    std::memcpy (&treeSize, asIs.data() + asIs.size() - identifier.size() - 8, 8);
    ASSERT_LT (treeSize, asIs.size());
    const auto olvaBlockEnd = asIs.size() - identifier.size() - 8 - treeSize - 8;

    // Olva's own block with other values, as another session saved it.
    OlvaAudioProcessor other;
    olva::test::setParam (other, "time1", 777.0f);
    juce::MemoryBlock otherBlock;
    other.getStateInformation (otherBlock);
    const std::string otherState = std::string (static_cast<const char*> (otherBlock.getData()), otherBlock.getSize()) + asIs.substr (olvaBlockEnd);

    const auto withTrailer = [&] (const std::string& tree, uint64_t claimedSize) {
        std::string trailer (8, '\0');
        trailer += tree;
        trailer.append (reinterpret_cast<const char*> (&claimedSize), 8);
        return otherState.substr (0, otherBlock.getSize()) + trailer + identifier;
    };

    const auto tree = asIs.substr (olvaBlockEnd + 8, treeSize);
    std::string deep;

    for (int i = 0; i < 100000; ++i)
        deep += std::string ("a\0\0\1\1", 5);   // a tree "a": no property, one child

    deep += std::string ("a\0\0\0", 4);

    const struct
    {
        const char* damage;
        std::string state;
    } damaged[] {
        { "a size of 2^40 + 100", withTrailer (tree, (1ull << 40) + 100) },
        { "a size of 5000", withTrailer (tree, 5000) },
        { "a tree nested 100000 deep", withTrailer (deep, deep.size()) },
        { "a tree with 2^31 - 1 children", withTrailer (std::string ("a\0\0\4\xff\xff\xff\x7f", 8), 8) },
    };

    for (const auto& d : damaged)
    {
        EXPECT_NE (StateStream::restore (*component, d.state), Steinberg::kResultOk) << d.damage;
        EXPECT_EQ (StateStream::of (*component), asIs) << d.damage;
    }

    EXPECT_EQ (StateStream::restore (*component, otherState), Steinberg::kResultOk);
    EXPECT_EQ (StateStream::of (*component), otherState);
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

    if (const auto installed = installedLv2Olva(); installed.isNotEmpty())
        GTEST_SKIP() << "an Olva is installed in " << installed << "; JUCE's LV2 host would load it instead of " << lv2Path;

    juce::LV2PluginFormat format;
    auto plugin = loadPlugin (format, lv2Path);
    ASSERT_NE (plugin, nullptr);
    // Each parameter twice, as an LV2 parameter and as the control port that hosts without LV2
    // parameters use, and JUCE's bypass.
    EXPECT_EQ (plugin->getParameters().size(), 2 * reference.getParameters().size() + 1);

    for (auto* expected : reference.getParameters())
    {
        auto* hosted = parameterNamed (*plugin, expected->getName (100));
        ASSERT_NE (hosted, nullptr) << expected->getName (100);
        EXPECT_NEAR (hosted->getDefaultValue(), expected->getDefaultValue(), 1.0e-6f) << expected->getName (100);
        EXPECT_NEAR (hosted->getValue(), expected->getValue(), 1.0e-6f) << expected->getName (100);
    }

    expectSameAudio (*plugin, reference);
    expectFixedAnswers (*plugin);
    expectNoClicks (*plugin);
}

// Olva's factory presets, as each form reaches a musician: the .olva file in the app and
// olva-render, the .vstpreset in a VST3 host, the LV2 preset in an LV2 host's menu (JUCE's LV2
// host lists presets as programs and restores them through lilv). All three play the same.
TEST (Host, TheFactoryPresetsPlayTheSameInEveryForm)
{
    // Beside the plug-ins under test: the build's Presets folder, or an installed layout's share/.
    const auto vst3Bundle = juce::File (vst3Path);
    const auto built = vst3Bundle.getParentDirectory().getSiblingFile ("Presets");
    const auto share = vst3Bundle.getParentDirectory().getParentDirectory().getSiblingFile ("share");
    const auto olvaPresets = built.isDirectory() ? built.getChildFile ("olva") : share.getChildFile ("olva/presets");
    const auto vst3Presets = built.isDirectory() ? built.getChildFile ("vst3") : share.getChildFile ("vst3/presets/Olva Audio/olva");
    const auto installed = installedLv2Olva();
    juce::LV2PluginFormat lv2Format;
    auto lv2 = installed.isEmpty() ? loadPlugin (lv2Format, lv2Path) : nullptr;

    if (lv2 != nullptr)
        ASSERT_EQ (lv2->getNumPrograms(), (int) factoryPresets().size());

    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        OlvaAudioProcessor inProcess;
        ASSERT_EQ (inProcess.presets.load (olvaPresets.getChildFile (juce::String (preset.name) + ".olva")).loaded,
                   PresetService::Loaded::parameters);
        const auto expected = renderImpulses (inProcess);

        OlvaAudioProcessor fromTheTable;
        fromTheTable.setStateInformation (preset.stateBlock().getData(), (int) preset.stateBlock().getSize());
        EXPECT_TRUE (renderImpulses (fromTheTable) == expected);

        LoadedVst3 vst3;
        ASSERT_TRUE (vst3.isLoaded());
        juce::MemoryBlock vstPreset;
        ASSERT_TRUE (vst3Presets.getChildFile (juce::String (preset.name) + ".vstpreset").loadFileAsData (vstPreset));
        ASSERT_TRUE (juce::VST3PluginFormat::setStateFromVSTPresetFile (vst3.plugin.get(), vstPreset));
        EXPECT_TRUE (renderImpulses (*vst3.plugin) == expected) << "VST3";

        if (lv2 == nullptr)
            continue;

        int program = -1;
        for (int i = 0; i < lv2->getNumPrograms(); ++i)
            program = lv2->getProgramName (i) == preset.name ? i : program;

        ASSERT_GE (program, 0);
        lv2->setCurrentProgram (program);
        EXPECT_TRUE (renderImpulses (*lv2) == expected) << "LV2";
    }

    if (installed.isNotEmpty())
        GTEST_SKIP() << "the LV2 presets were not tried: an Olva is installed in " << installed;
}

int main (int argc, char** argv)
{
    // The checks that the Windows build runs under wine, for comparison (HostCheck.h).
    if (argc > 1 && juce::String (argv[1]) == "--check")
        return runHostCheck (argc - 2, argv + 2);

    ::testing::InitGoogleTest (&argc, argv);

    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s PATH/olva.vst3 PATH/olva.lv2\n", argv[0]);
        return 2;
    }

    vst3Path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName();
    lv2Path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).getFullPathName();

    // A HOME of our own: JUCE's LV2 host loads every bundle in ~/.lv2, where an Olva installed by
    // hand would stand in for the bundle under test.
    const juce::TemporaryFile home ("olva-host-home");
    home.getFile().createDirectory();
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    home.getFile().deleteRecursively();
    return result;
}
