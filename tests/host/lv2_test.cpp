// The built LV2 bundle as an LV2 host sees it, through lilv (the library Ardour, jalv and Carla
// build on), in a world that holds that bundle alone:
// - it is filed as a delay, needs no feature and offers no preset without a name;
// - it starts and sounds the same whichever way a host gives the longest block, or none, and a
//   run() longer than that block plays every control event once, where it falls;
// - a host that connects no control sequence, or gives no feature at all, hears the same;
// - every scale point of a choice parameter, set as its value, selects the item it names;
// - activate() starts the instance afresh, without the echoes of its earlier life;
// - instances start and end safely while the X server sends their message thread input;
// - under ThreadSanitizer, an instance can be freed while the plug-in's timers run.
//
//     OlvaLv2Tests PATH/olva.lv2

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::string bundlePath;
const std::string pluginUri = OLVA_LV2_URI;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The URIs a host maps to numbers for the plug-in. */
struct UridMap
{
    std::map<std::string, LV2_URID> ids;

    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        return found != ids.end() ? found->second : (ids[uri] = (LV2_URID) ids.size() + 1);
    }

    std::string unmap (LV2_URID id) const
    {
        for (const auto& [uri, number] : ids)
            if (number == id)
                return uri;

        return {};
    }

    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); }
};

struct ScalePoint
{
    std::string label;
    float value;
};

/** A lilv world with only the bundle under test: nothing else installed on the machine is seen. */
struct World
{
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;

    World()
    {
        auto* bundle = lilv_new_file_uri (world, nullptr, (bundlePath + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        auto* uri = lilv_new_uri (world, pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_world_load_resource (world, uri);   // the plug-in's own description, with its parameters
        lilv_node_free (uri);
    }

    ~World() { lilv_world_free (world); }

    /** The default of a port, by its symbol. */
    float defaultOf (const char* symbol)
    {
        auto* node = lilv_new_string (world, symbol);
        LilvNode* value = nullptr;
        lilv_port_get_range (plugin, lilv_plugin_get_port_by_symbol (plugin, node), &value, nullptr, nullptr);
        const auto result = value != nullptr ? lilv_node_as_float (value) : 0.0f;
        lilv_node_free (value);
        lilv_node_free (node);
        return result;
    }

    /** The scale points the bundle gives a parameter, in the order it lists them. */
    std::vector<ScalePoint> scalePoints (const std::string& parameter)
    {
        auto* subject = lilv_new_uri (world, (pluginUri + ":" + parameter).c_str());
        auto* scalePoint = lilv_new_uri (world, LV2_CORE__scalePoint);
        auto* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
        auto* value = lilv_new_uri (world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");

        std::vector<ScalePoint> points;
        auto* nodes = lilv_world_find_nodes (world, subject, scalePoint, nullptr);

        LILV_FOREACH (nodes, i, nodes)
        {
            const auto* point = lilv_nodes_get (nodes, i);
            auto* pointLabel = lilv_world_get (world, point, label, nullptr);
            auto* pointValue = lilv_world_get (world, point, value, nullptr);
            points.push_back ({ lilv_node_as_string (pointLabel), lilv_node_as_float (pointValue) });
            lilv_node_free (pointLabel);
            lilv_node_free (pointValue);
        }

        lilv_nodes_free (nodes);

        for (auto* node : { subject, scalePoint, label, value })
            lilv_node_free (node);

        return points;
    }
};

/** How a host tells the plug-in the longest block it will run. */
enum class BlockLengthOffer
{
    int32,         // bounded, the longest block an atom:Int of 4 bytes, as the standard has it
    int64AsInt,    // bounded, an atom:Int of 8 bytes, as Audacity 3.2 sends it
    int64AsLong,   // bounded, an atom:Long
    noLength,      // options, but no bound and no longest block, as lv2file
    noOptions,     // urid:map alone
    noFeatures     // nothing at all, as lv2apply and ecasound
};

/** How a host treats the control sequences (the atom ports). */
enum class AtomPorts
{
    connected,        // both connected to buffers of the host's
    neverConnected,   // as PipeWire's filter-chain and GStreamer, which know only audio and control ports
    connectedToNull   // connected, then disconnected with a null buffer
};

/** One instance of the plug-in, run the way a host runs it: audio in and out, parameters as
    patch:Set messages on the control port. */
class Instance
{
public:
    explicit Instance (World& w, BlockLengthOffer offer = BlockLengthOffer::int32, AtomPorts atoms = AtomPorts::connected)
        : world (w), atomPorts (atoms)
    {
        urids.map (LV2_ATOM__Float);   // mapped first, so the numbers are the same in every instance
        const auto maxBlockLength = urids.map (LV2_BUF_SIZE__maxBlockLength);
        std::vector<const LV2_Feature*> features { &mapFeature };

        // clang-format off
        switch (offer)
        {
            case BlockLengthOffer::int32:       options[0] = { LV2_OPTIONS_INSTANCE, 0, maxBlockLength, 4, urids.map (LV2_ATOM__Int), &maxBlock }; break;
            case BlockLengthOffer::int64AsInt:  options[0] = { LV2_OPTIONS_INSTANCE, 0, maxBlockLength, 8, urids.map (LV2_ATOM__Int), &maxBlock64 }; break;
            case BlockLengthOffer::int64AsLong: options[0] = { LV2_OPTIONS_INSTANCE, 0, maxBlockLength, 8, urids.map (LV2_ATOM__Long), &maxBlock64 }; break;
            case BlockLengthOffer::noLength:    options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_CORE__sampleRate), 4, urids.map (LV2_ATOM__Float), &rate }; break;
            case BlockLengthOffer::noOptions:
            case BlockLengthOffer::noFeatures:  break;
        }
        // clang-format on

        if (offer != BlockLengthOffer::noOptions)
            features.push_back (&optionsFeature);

        if (offer != BlockLengthOffer::noLength && offer != BlockLengthOffer::noOptions)
            features.push_back (&boundedFeature);

        features.push_back (nullptr);
        instance = lilv_plugin_instantiate (world.plugin, sampleRate, offer == BlockLengthOffer::noFeatures ? nullptr : features.data());

        if (instance == nullptr)
            return;

        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (world.plugin); ++i)
            connect (i);

        initForge();
    }

    ~Instance()
    {
        if (instance != nullptr)
            lilv_instance_free (instance);
    }

    bool isValid() const { return instance != nullptr; }

    /** Sets a control port, by its symbol, as a host that knows only ports does. */
    void setPort (const char* symbol, float value)
    {
        auto* node = lilv_new_string (world.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (world.plugin, node);
        lilv_node_free (node);
        ASSERT_NE (port, nullptr) << symbol;
        controls[lilv_port_get_index (world.plugin, port)] = value;
    }

    /** The instance's state, as its state interface stores it: key, type and bytes. */
    using State = std::map<std::string, std::pair<std::string, std::string>>;

    State saveState()
    {
        State state;
        savingInto = &state;
        stateInterface()->save (
            lilv_instance_get_handle (instance),
            [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t) {
                auto& self = *static_cast<Instance*> (handle);
                (*self.savingInto)[self.urids.unmap (key)] = { self.urids.unmap (type), std::string (static_cast<const char*> (value), size) };
                return LV2_STATE_SUCCESS;
            },
            this, 0, nullptr);
        return state;
    }

    LV2_State_Status restoreState (const State& state)
    {
        restoringFrom = &state;
        return stateInterface()->restore (
            lilv_instance_get_handle (instance),
            [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
                auto& self = *static_cast<Instance*> (handle);
                const auto found = self.restoringFrom->find (self.urids.unmap (key));

                if (found == self.restoringFrom->end())
                    return nullptr;

                *size = found->second.second.size();
                *type = self.urids.map (found->second.first.c_str());
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return found->second.second.data();
            },
            this, 0, nullptr);
    }

    void activate() { lilv_instance_activate (instance); }
    void deactivate() { lilv_instance_deactivate (instance); }

    /** Sets a parameter, by its ID, in the next run, at a frame of that run. */
    void set (const std::string& parameter, float value, int64_t frame = 0) { pending.push_back ({ pluginUri + ":" + parameter, value, frame }); }

    /** Tells the tempo in the next run, as a host's time position at its start. */
    void tellTempo (float bpm) { pendingTempo = bpm; }

    /** The parameters the last run told the host of (patch:Set), by their IDs. */
    std::vector<std::string> parametersTold()
    {
        std::vector<std::string> told;

        LV2_ATOM_SEQUENCE_FOREACH (&notifyOut, event)
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->atom.type != urids.map (LV2_ATOM__Object) || object->body.otype != urids.map (LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, 0);

            if (property != nullptr && property->type == urids.map (LV2_ATOM__URID))
                told.push_back (urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body).substr (pluginUri.size() + 1));
        }

        return told;
    }

    /** Runs the input through in runs of runLength frames; returns the two output channels. */
    std::vector<std::vector<float>> process (const std::vector<float>& left, const std::vector<float>& right, size_t runLength = blockSize)
    {
        std::vector<std::vector<float>> output (2, std::vector<float> (left.size()));

        EXPECT_LE (runLength, longestRun);

        for (size_t start = 0; start < left.size(); start += runLength)
        {
            const auto n = std::min (runLength, left.size() - start);
            std::copy_n (left.begin() + (long) start, n, audioIn[0].begin());
            std::copy_n (right.begin() + (long) start, n, audioIn[1].begin());
            writeControlSequence();
            notifyOut.atom.size = (uint32_t) (sizeof (notifyBuffer) - sizeof (LV2_Atom));
            lilv_instance_run (instance, (uint32_t) n);

            for (int c = 0; c < 2; ++c)
                std::copy_n (audioOut[(size_t) c].begin(), n, output[(size_t) c].begin() + (long) start);
        }

        return output;
    }

private:
    const LV2_State_Interface* stateInterface()
    {
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    State* savingInto = nullptr;
    const State* restoringFrom = nullptr;

    void connect (uint32_t index)
    {
        const auto* port = lilv_plugin_get_port_by_index (world.plugin, index);
        auto* audioClass = lilv_new_uri (world.world, LV2_CORE__AudioPort);
        auto* atomClass = lilv_new_uri (world.world, LV2_ATOM__AtomPort);
        auto* inputClass = lilv_new_uri (world.world, LV2_CORE__InputPort);
        const auto isInput = lilv_port_is_a (world.plugin, port, inputClass);
        auto connected = true;
        void* data = nullptr;

        if (lilv_port_is_a (world.plugin, port, audioClass))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            data = buffers[isInput ? numAudioIn++ : numAudioOut++].data();
        }
        else if (lilv_port_is_a (world.plugin, port, atomClass))
        {
            connected = atomPorts != AtomPorts::neverConnected;

            if (atomPorts == AtomPorts::connectedToNull)
                lilv_instance_connect_port (instance, index, isInput ? (void*) &controlIn : (void*) &notifyOut);
            else
                data = isInput ? (void*) &controlIn : (void*) &notifyOut;
        }
        else
        {
            // A control port: its default value.
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (world.plugin, port, &defaultValue, nullptr, nullptr);
            controls[index] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            data = &controls[index];
        }

        if (connected)
            lilv_instance_connect_port (instance, index, data);

        for (auto* node : { audioClass, atomClass, inputClass })
            lilv_node_free (node);
    }

    void initForge() { lv2_atom_forge_init (&forge, &map); }

    void writeControlSequence()
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlBuffer), sizeof (controlBuffer));
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        if (pendingTempo)
        {
            LV2_Atom_Forge_Frame position;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &position, 0, urids.map (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, *pendingTempo);
            lv2_atom_forge_pop (&forge, &position);
            pendingTempo.reset();
        }

        for (const auto& [uri, value, frame] : pending)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, frame);
            lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map (uri.c_str()));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }

        lv2_atom_forge_pop (&forge, &sequence);
        pending.clear();
    }

    World& world;
    AtomPorts atomPorts;
    UridMap urids;
    LV2_URID_Map map { &urids, UridMap::mapCallback };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    int32_t maxBlock = blockSize;
    int64_t maxBlock64 = blockSize;
    float rate = (float) sampleRate;
    LV2_Options_Option options[2] {};
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LilvInstance* instance = nullptr;
    LV2_Atom_Forge forge {};

    static constexpr size_t longestRun = 1 << 15;
    std::vector<std::vector<float>> audioIn { 2, std::vector<float> (longestRun) }, audioOut { 2, std::vector<float> (longestRun) };
    size_t numAudioIn = 0, numAudioOut = 0;
    std::map<uint32_t, float> controls;
    alignas (8) char controlBuffer[16384] {};
    LV2_Atom_Sequence& controlIn = *reinterpret_cast<LV2_Atom_Sequence*> (controlBuffer);
    alignas (8) char notifyBuffer[16384] {};
    LV2_Atom_Sequence& notifyOut = *reinterpret_cast<LV2_Atom_Sequence*> (notifyBuffer);
    struct Change
    {
        std::string uri;
        float value;
        int64_t frame;
    };

    std::vector<Change> pending;
    std::optional<float> pendingTempo;
};

/** What a new, activated instance plays of the input in runs of runLength, with the settings
    setUp makes; nothing (and a failure) when it does not start. */
template <typename SetUp>
std::vector<std::vector<float>> rendered (World& world, BlockLengthOffer offer, AtomPorts atoms, const std::vector<float>& left,
                                          const std::vector<float>& right, size_t runLength, SetUp&& setUp)
{
    Instance instance (world, offer, atoms);
    EXPECT_TRUE (instance.isValid());

    if (! instance.isValid())
        return {};

    instance.activate();
    setUp (instance);
    return instance.process (left, right, runLength);
}

std::vector<float> impulseAt (int position, int length)
{
    std::vector<float> signal ((size_t) length);
    signal[(size_t) position] = 1.0f;
    return signal;
}

/** The positions of the samples louder than the threshold. */
std::vector<int> echoes (const std::vector<float>& signal, float threshold = 1.0e-3f)
{
    std::vector<int> found;

    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) > threshold)
            found.push_back ((int) i);

    return found;
}

// At the default tempo of 120 BPM a quarter note is 24000 samples at 48 kHz.
const std::map<std::string, double> noteSamples { { "1", 96000 }, { "1/2", 48000 }, { "1/4", 24000 }, { "1/8", 12000 }, { "1/16", 6000 }, { "1/32", 3000 } };
const std::map<std::string, double> subdivisionFactors { { "Straight", 1.0 }, { "Dot", 1.5 }, { "Triplet", 2.0 / 3.0 } };
}

TEST (Lv2, BundleFilesADelayThatNeedsNoFeatureAndOffersNoUnnamedPreset)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;
    const auto uri = [&world] (const char* text) { return lilv_new_uri (world.world, text); };

    auto* type = uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    auto* delay = uri (LV2_CORE__DelayPlugin);
    EXPECT_TRUE (lilv_world_ask (world.world, lilv_plugin_get_uri (world.plugin), type, delay));

    auto* required = lilv_plugin_get_required_features (world.plugin);
    std::vector<std::string> requiredUris;
    LILV_FOREACH (nodes, i, required)
    requiredUris.emplace_back (lilv_node_as_uri (lilv_nodes_get (required, i)));
    EXPECT_EQ (requiredUris, std::vector<std::string> {});

    auto* presetClass = uri (LV2_PRESETS__Preset);
    auto* label = uri ("http://www.w3.org/2000/01/rdf-schema#label");
    auto* presets = lilv_plugin_get_related (world.plugin, presetClass);
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world.world, preset);
        auto* name = lilv_world_get (world.world, preset, label, nullptr);
        EXPECT_TRUE (name != nullptr && std::string (lilv_node_as_string (name)).find_first_not_of (" ") != std::string::npos)
            << lilv_node_as_uri (preset) << " has no name";
        lilv_node_free (name);
    }

    lilv_nodes_free (presets);
    lilv_nodes_free (required);

    for (auto* node : { type, delay, presetClass, label })
        lilv_node_free (node);
}

std::vector<float> concatenated (const std::vector<float>& a, const std::vector<float>& b)
{
    auto joined = a;
    joined.insert (joined.end(), b.begin(), b.end());
    return joined;
}

// Audacity sends the longest block as an atom:Int of 8 bytes, lv2file sends none: the plug-in
// starts in both and sounds as it does in a host that keeps to the standard's way.
TEST (Lv2, EveryWayOfGivingTheBlockLengthStartsAndSoundsTheSame)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    constexpr int length = 30000;
    auto left = impulseAt (0, length), right = impulseAt (7, length);

    for (int i = 0; i < 2000; ++i)
        right[(size_t) i + 100] = (float) std::sin (i * 0.3) * 0.5f;

    const auto render = [&] (BlockLengthOffer offer, size_t runLength) {
        return rendered (world, offer, AtomPorts::connected, left, right, runLength, [] (Instance& instance) {
            instance.set ("fb1", 70.0f);
            instance.set ("sync", 0.0f);
            instance.set ("time2", 123.4f);
        });
    };

    const auto expected = render (BlockLengthOffer::int32, blockSize);

    const struct
    {
        BlockLengthOffer offer;
        size_t runLength;
        const char* host;
    } cases[] {
        { BlockLengthOffer::int64AsInt, blockSize, "the longest block as an 8-byte atom:Int (Audacity)" },
        { BlockLengthOffer::int64AsLong, blockSize, "the longest block as an atom:Long" },
        { BlockLengthOffer::noLength, blockSize, "no longest block (lv2file)" },
        { BlockLengthOffer::noOptions, 1000, "no options at all" },
        { BlockLengthOffer::noLength, 10000, "no longest block, runs longer than any block the plug-in chose" },
        { BlockLengthOffer::int32, 3 * blockSize + 5, "runs longer than the longest block it said" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (render (c.offer, c.runLength) == expected) << c.host;
}

// A run longer than the plug-in's block is played in pieces: a parameter change within it is
// heard from the piece it falls in, as in a host whose blocks are that long.
TEST (Lv2, ALongRunPlaysEachEventInThePieceItFallsIn)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    constexpr size_t piece = 4096;   // the block length the plug-in chooses when the host gives none
    const auto left = impulseAt (0, 10000), right = impulseAt (3000, 10000);

    Instance oneRun (world, BlockLengthOffer::noLength);
    oneRun.activate();
    oneRun.set ("drywet", 100.0f, 5000);
    const auto heard = oneRun.process (left, right, 10000);

    Instance pieces (world, BlockLengthOffer::noLength);
    pieces.activate();
    const std::vector<float> firstLeft (left.begin(), left.begin() + piece), firstRight (right.begin(), right.begin() + piece);
    const std::vector<float> restLeft (left.begin() + piece, left.end()), restRight (right.begin() + piece, right.end());
    const auto first = pieces.process (firstLeft, firstRight, piece);
    pieces.set ("drywet", 100.0f, 5000 - (int64_t) piece);
    const auto rest = pieces.process (restLeft, restRight, piece);

    for (size_t channel = 0; channel < 2; ++channel)
        EXPECT_TRUE (heard[channel] == concatenated (first[channel], rest[channel])) << "channel " << channel;

    // The change did arrive: the first repeat of the left impulse (a "1/8" "Triplet") plays fully wet.
    EXPECT_FLOAT_EQ (heard[0][8000], 1.0f);
}

// Hosts that know only control ports (lv2file, Audacity) set the parameters through them; hosts
// that store the parameters (Ardour) keep what they stored, however the ports stand.
TEST (Lv2, ControlPortsMoveTheirParametersOnlyWhenTheyChange)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    /** The dry share that an impulse at the start plays with: 1 - Dry/Wet. */
    const auto dryShare = [] (Instance& instance) { return instance.process (impulseAt (0, 64), std::vector<float> (64))[0][0]; };

    Instance portsOnly (world);
    portsOnly.activate();
    portsOnly.setPort ("drywet", 80.0f);
    EXPECT_NEAR (dryShare (portsOnly), 0.2f, 1.0e-6f);

    // Saved at once, before the parameter's listeners heard of the port from the message thread,
    // the state holds what the port set.
    Instance fromPorts (world);
    fromPorts.setPort ("drywet", 80.0f);
    fromPorts.restoreState (portsOnly.saveState());
    fromPorts.activate();
    EXPECT_NEAR (dryShare (fromPorts), 0.2f, 1.0e-6f);

    // A session whose Dry/Wet was set through its port (30 %) and then automated as a parameter
    // (70 %): the host restores the port as saved and the state, and the parameter keeps 70 %.
    Instance saved (world);
    saved.activate();
    saved.setPort ("drywet", 30.0f);
    dryShare (saved);
    saved.set ("drywet", 70.0f);
    dryShare (saved);
    const auto state = saved.saveState();

    Instance restored (world);
    restored.setPort ("drywet", 30.0f);
    restored.restoreState (state);
    restored.activate();
    EXPECT_NEAR (dryShare (restored), 0.3f, 1.0e-6f);

    // A state saved before the ports existed: the ports stand at their defaults and change nothing.
    auto older = state;
    older.erase (pluginUri + ":PortValues");
    Instance fromOlder (world);
    fromOlder.restoreState (older);
    fromOlder.activate();
    EXPECT_NEAR (dryShare (fromOlder), 0.3f, 1.0e-6f);

    // And a port that then moves is heard, once its 20 ms ramp has run.
    fromOlder.setPort ("drywet", 100.0f);
    fromOlder.process (std::vector<float> (2000), std::vector<float> (2000));
    EXPECT_EQ (dryShare (fromOlder), 0.0f);
}

// Most runs bring no event and have nothing to tell the host: those go straight to the processor,
// past JUCE's wrapper. They must sound as the wrapper's runs do, keep the tempo a host told once,
// and leave the host to hear of every change made outside the run.
TEST (Lv2, RunsWithoutEventsSoundAsRunsWithThemAndTheHostHearsEveryChange)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> left (24000), right (24000);
    left[0] = 1.0f;

    for (size_t i = 12000; i < left.size(); ++i)
        left[i] = noise (random), right[i] = noise (random);

    // The same runs of 64 frames: the tempo told in the first, then nothing, or the wrapper's work in
    // every run (a Dry/Wet it already has, which changes nothing).
    const auto play = [&] (bool eventInEveryRun) {
        Instance instance (world);
        instance.activate();
        instance.setPort ("fb1", 0.0f);
        instance.tellTempo (97.0f);
        std::vector<std::vector<float>> out (2);

        for (size_t start = 0; start < left.size(); start += 64)
        {
            if (eventInEveryRun)
                instance.set ("drywet", 50.0f);

            const auto piece = instance.process ({ left.begin() + (long) start, left.begin() + (long) start + 64 },
                                                 { right.begin() + (long) start, right.begin() + (long) start + 64 }, 64);

            for (size_t c = 0; c < 2; ++c)
                out[c].insert (out[c].end(), piece[c].begin(), piece[c].end());
        }

        return out;
    };

    const auto quiet = play (false);
    EXPECT_EQ (quiet, play (true));

    // Tap 1 ("1/8", "Triplet") at 97 BPM, not at the 120 it would fall back to.
    const auto heard = echoes ({ quiet[0].begin(), quiet[0].begin() + 12000 });
    ASSERT_GE (heard.size(), 2u);
    EXPECT_NEAR (heard[1], 60.0 / 97.0 * sampleRate / 3.0, 1.0);

    // A state restored between runs changes parameters: the next run tells the host, quiet or not.
    Instance other (world);
    other.activate();
    other.set ("drywet", 70.0f);
    other.process (std::vector<float> (64), std::vector<float> (64));
    const auto state = other.saveState();

    Instance instance (world);
    instance.activate();
    instance.process (std::vector<float> (64), std::vector<float> (64));
    EXPECT_TRUE (instance.parametersTold().empty());
    instance.restoreState (state);
    instance.process (std::vector<float> (64), std::vector<float> (64));
    const auto told = instance.parametersTold();
    EXPECT_NE (std::find (told.begin(), told.end(), "drywet"), told.end());
    instance.process (std::vector<float> (64), std::vector<float> (64));
    EXPECT_TRUE (instance.parametersTold().empty());
}

// A session or preset damaged on disk must open: its state is refused, the host hears so, and the
// instance keeps its values. JUCE's restore takes the size written in the state string on trust.
TEST (Lv2, ADamagedStateIsRefusedAndTheInstanceKeepsItsValues)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    const auto dryShare = [] (Instance& instance) { return instance.process (impulseAt (0, 64), std::vector<float> (64))[0][0]; };

    Instance saved (world);
    saved.activate();
    saved.set ("drywet", 70.0f);
    dryShare (saved);
    const auto state = saved.saveState();
    ASSERT_EQ (state.count (pluginUri + ":StateString"), 1u);

    for (const auto* damage : { "-1.AAAA", "3000000000.AAAA", "4294967295.AAAA", "12.A" })
    {
        SCOPED_TRACE (damage);
        auto damaged = state;
        damaged[pluginUri + ":StateString"].second = std::string (damage) + '\0';

        Instance reopened (world);
        reopened.activate();
        reopened.setPort ("drywet", 80.0f);
        dryShare (reopened);
        EXPECT_NE (reopened.restoreState (damaged), LV2_STATE_SUCCESS);
        EXPECT_NEAR (dryShare (reopened), 0.2f, 1.0e-6f);

        // The state as saved still opens, its port where it was saved.
        reopened.setPort ("drywet", world.defaultOf ("drywet"));
        EXPECT_EQ (reopened.restoreState (state), LV2_STATE_SUCCESS);
        reopened.process (std::vector<float> (2000), std::vector<float> (2000));
        EXPECT_NEAR (dryShare (reopened), 0.3f, 1.0e-6f);
    }

    // Port values that are no numbers are no port values: the ports, left where they were made,
    // change nothing of what the state holds.
    for (const auto* word : { "nan", "inf", "1e999", "-1e40" })
    {
        SCOPED_TRACE (word);
        auto damaged = state;
        std::string words;

        for (int i = 0; i < 13; ++i)
            words += std::string (i == 0 ? "" : " ") + word;

        damaged[pluginUri + ":PortValues"].second = words + '\0';

        Instance reopened (world);
        EXPECT_EQ (reopened.restoreState (damaged), LV2_STATE_SUCCESS);
        reopened.activate();
        EXPECT_NEAR (dryShare (reopened), 0.3f, 1.0e-6f);

        // Nor does a property set to a value that is no number move anything.
        reopened.set ("drywet", std::numeric_limits<float>::quiet_NaN());
        reopened.set ("sync", std::numeric_limits<float>::quiet_NaN());
        dryShare (reopened);
        EXPECT_NEAR (dryShare (reopened), 0.3f, 1.0e-6f);
        EXPECT_EQ (reopened.saveState()[pluginUri + ":StateString"], saved.saveState()[pluginUri + ":StateString"]);
    }
}

// Hosts that know only audio and control ports set the parameters through the control ports and
// never connect the control sequences, which are optional (PipeWire's filter-chain, GStreamer's
// lv2 element), some with no features at all and a frame a run (lv2apply): the plug-in plays as
// in a host that connects them, in runs of every length.
TEST (Lv2, HostsThatKnowOnlyAudioAndControlPortsHearTheSame)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    auto* optional = lilv_new_uri (world.world, LV2_CORE__connectionOptional);
    auto* atomClass = lilv_new_uri (world.world, LV2_ATOM__AtomPort);

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (world.plugin); ++i)
        if (const auto* port = lilv_plugin_get_port_by_index (world.plugin, i); lilv_port_is_a (world.plugin, port, atomClass))
            EXPECT_TRUE (lilv_port_has_property (world.plugin, port, optional)) << "port " << i << " is not connectionOptional";

    lilv_node_free (optional);
    lilv_node_free (atomClass);

    const auto left = impulseAt (0, 30000), right = impulseAt (11, 30000);
    const auto render = [&] (AtomPorts atoms, BlockLengthOffer offer, size_t runLength) {
        return rendered (world, offer, atoms, left, right, runLength, [] (Instance& instance) {
            instance.setPort ("sync", 0.0f);
            instance.setPort ("time1", 250.0f);
            instance.setPort ("subdiv1", 0.0f);   // "Straight"
            instance.setPort ("mode", 0.0f);      // "Ping-Pong"
        });
    };

    const auto expected = render (AtomPorts::connected, BlockLengthOffer::int32, blockSize);
    ASSERT_EQ (echoes (expected[0]).at (1), 12000) << "Time 1 of 250 ms, straight, was not heard";

    const struct
    {
        AtomPorts atoms;
        BlockLengthOffer offer;
        size_t runLength;
        const char* host;
    } cases[] {
        { AtomPorts::neverConnected, BlockLengthOffer::int32, blockSize, "never connected" },
        { AtomPorts::connectedToNull, BlockLengthOffer::int32, blockSize, "connected to null" },
        { AtomPorts::neverConnected, BlockLengthOffer::noLength, 10000, "never connected, runs split into pieces" },
        { AtomPorts::connectedToNull, BlockLengthOffer::noLength, 10000, "connected to null, runs split into pieces" },
        { AtomPorts::connectedToNull, BlockLengthOffer::noFeatures, 1, "connected to null, no features, a frame a run (lv2apply)" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (render (c.atoms, c.offer, c.runLength) == expected) << c.host;
}

// A host reopening a session makes the instance, sets its ports as they were saved, restores its
// state, sends the parameters it stored as properties and runs it, in an order of its own (and
// Ardour loads sessions on other threads than it runs them): in every order the instance plays
// what was saved.
TEST (Lv2, AReopenedSessionPlaysWhatWasSavedInEveryOrder)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    // Set as Ardour's controls for the LV2 parameters set them: as properties, the ports left alone.
    const std::vector<std::pair<std::string, float>> saved { { "mode", 0.0f }, { "sync", 0.0f }, { "time1", 250.0f }, { "subdiv1", 0.0f } };
    Instance session (world);
    session.activate();

    for (const auto& [id, value] : saved)
        session.set (id, value);

    session.process (std::vector<float> (blockSize), std::vector<float> (blockSize));
    const auto state = session.saveState();

    enum Step
    {
        portValues,
        stateRestore,
        propertyValues,
        firstRun
    };

    std::array<Step, 4> order { portValues, stateRestore, propertyValues, firstRun };
    const char* names[] { "port values", "state", "properties", "first run" };

    do
    {
        Instance reopened (world);
        reopened.activate();
        std::string said;

        for (const auto step : order)
        {
            said += std::string (said.empty() ? "" : ", ") + names[step];

            switch (step)
            {
                case portValues:
                    for (const auto* port : { "mode", "sync", "time1", "subdiv1", "drywet" })
                        reopened.setPort (port, world.defaultOf (port));
                    break;
                case stateRestore: reopened.restoreState (state); break;
                case propertyValues:
                    for (const auto& [id, value] : saved)
                        reopened.set (id, value);
                    break;
                case firstRun: reopened.process (std::vector<float> (blockSize), std::vector<float> (blockSize)); break;
            }
        }

        // After the 20 ms ramps of whatever moved, the first repeat of a left impulse comes at 250 ms.
        reopened.process (std::vector<float> (2048), std::vector<float> (2048));
        const auto output = reopened.process (impulseAt (0, 13000), std::vector<float> (13000));
        EXPECT_EQ (echoes (output[0]), (std::vector<int> { 0, 12000 })) << said;
    } while (std::next_permutation (order.begin(), order.end()));
}

TEST (Lv2, ChoiceScalePointsSelectTheItemTheyName)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    for (const auto* tap : { "1", "2" })
    {
        const auto noteId = std::string ("note") + tap, subdivisionId = std::string ("subdiv") + tap;
        const auto channel = tap[0] == '1' ? 0 : 1;   // tap 1 takes the left input, tap 2 the right, in "Dual"

        /** Where the first echo of an impulse on the tap's side lands, or -1 for none. */
        const auto firstEcho = [&] (const std::string& id, float value) {
            Instance instance (world);
            EXPECT_TRUE (instance.isValid());
            instance.activate();
            instance.set ("drywet", 100.0f);
            instance.set (std::string ("fb") + tap, 0.0f);
            instance.set (noteId, 2.0f);          // "1/4"
            instance.set (subdivisionId, 0.0f);   // "Straight"
            instance.set (id, value);
            const auto input = impulseAt (0, 150000);
            const auto silence = std::vector<float> (input.size());
            const auto output = instance.process (channel == 0 ? input : silence, channel == 0 ? silence : input);
            const auto found = echoes (output[(size_t) channel]);
            return found.empty() ? -1 : found.front();
        };

        const auto notes = world.scalePoints (noteId);
        ASSERT_EQ (notes.size(), noteSamples.size()) << noteId;

        for (const auto& point : notes)
            EXPECT_EQ (firstEcho (noteId, point.value), (int) noteSamples.at (point.label)) << noteId << " " << point.label << " = " << point.value;

        const auto subdivisions = world.scalePoints (subdivisionId);
        ASSERT_EQ (subdivisions.size(), 4u) << subdivisionId;

        for (const auto& point : subdivisions)
        {
            const auto expected = point.label == "None" ? -1 : (int) std::round (24000.0 * subdivisionFactors.at (point.label));
            EXPECT_EQ (firstEcho (subdivisionId, point.value), expected) << subdivisionId << " " << point.label << " = " << point.value;
        }
    }

    // "Ping-Pong" sends the second repeat of a left impulse to the right; "Dual" keeps it left.
    const auto modes = world.scalePoints ("mode");
    ASSERT_EQ (modes.size(), 2u);

    for (const auto& point : modes)
    {
        Instance instance (world);
        instance.activate();
        instance.set ("mode", point.value);
        instance.set ("note1", 2.0f);
        instance.set ("subdiv1", 0.0f);
        instance.set ("subdiv2", 3.0f);   // "None"
        const auto output = instance.process (impulseAt (0, 60000), std::vector<float> (60000));
        const auto right = echoes (output[1]);
        EXPECT_EQ (right, point.label == "Ping-Pong" ? std::vector<int> { 48000 } : std::vector<int> {}) << "mode " << point.label;
    }
}

/** One activated instance of the bundle under test. */
struct Lv2Instance : ::testing::Test
{
    World world;
    std::unique_ptr<Instance> plugin;

    void SetUp() override
    {
        ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;
        plugin = std::make_unique<Instance> (world);
        ASSERT_TRUE (plugin->isValid());
        plugin->activate();
    }
};

TEST_F (Lv2Instance, ActivateStartsWithoutTheEchoesOfBefore)
{
    auto& instance = *plugin;
    instance.set ("fb1", 100.0f);
    instance.set ("fb2", 100.0f);
    const auto echoing = instance.process (impulseAt (0, 48000), impulseAt (0, 48000));
    ASSERT_FALSE (echoes (echoing[0]).empty());

    // As a host resets a plug-in, after an export for one.
    instance.deactivate();
    instance.activate();

    const auto silence = std::vector<float> (6 * 48000);
    const auto after = instance.process (silence, silence);

    for (const auto& channel : after)
        EXPECT_EQ (echoes (channel, 0.0f), std::vector<int> {});

    // And the instance plays on as before: its lines still hold whole seconds.
    instance.set ("fb1", 0.0f);
    const auto again = instance.process (impulseAt (0, 48000), std::vector<float> (48000));
    EXPECT_EQ (echoes (again[0]), (std::vector<int> { 0, 8000 }));
}

// Ardour on a mono track with strict I/O runs the plug-in with silence on its second input and
// keeps its first output only: that output carries the dry signal and the repeats of tap 1.
TEST_F (Lv2Instance, OnAMonoTrackTheFirstOutputPlaysTheDelay)
{
    const auto output = plugin->process (impulseAt (0, 30000), std::vector<float> (30000));
    EXPECT_EQ (echoes (output[0]), (std::vector<int> { 0, 8000, 16000, 24000 }));   // "1/8" "Triplet", 50 % feedback
    EXPECT_EQ (output[0][0], 0.5f);
    EXPECT_FLOAT_EQ (output[0][8000], 0.5f);
}

/** A client of the X server that moves a window of its own about, every fifth of a millisecond,
    so that every client listening to the screen's windows (JUCE's message thread does) often has
    input waiting, as on a desktop where windows move and redraw. */
class BusyXServer
{
public:
    BusyXServer() : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
            mover = std::thread ([this] { moveAbout(); });
    }

    ~BusyXServer()
    {
        stop = true;

        if (mover.joinable())
            mover.join();

        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isRunning() const { return display != nullptr; }

private:
    void moveAbout()
    {
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);

        for (int x = 0; ! stop; x = (x + 1) % 100)
        {
            XMoveWindow (display, window, x, 0);
            XSync (display, False);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        XDestroyWindow (display, window);
        XSync (display, False);
    }

    Display* display;
    std::atomic<bool> stop { false };
    std::thread mover;
};

// An instance closes the X connection JUCE's message thread opens as it starts; the connection's
// callback, due in the same round of that thread as the closing, read the closed connection (a
// hang or a crash in jalv on a busy machine, a use after free under AddressSanitizer).
TEST (Lv2, InstancesStartWhileTheXServerTalks)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;
    BusyXServer server;

    if (! server.isRunning())
        GTEST_SKIP() << "no X display";

    for (int i = 0; i < 30; ++i)
    {
        Instance instance (world);
        ASSERT_TRUE (instance.isValid());
        instance.activate();
        instance.process (std::vector<float> (blockSize), std::vector<float> (blockSize));
    }
}

#ifdef OLVA_TIMER_RACE_TEST
// The plug-in's parameter tree copies the values a host sets into its state on a timer, on a
// thread of the plug-in's own, while a host frees an instance on a thread of its own. Only a
// ThreadSanitizer build can tell whether the two race, so only that build compiles this test:
// compiled into the AddressSanitizer build, it made LeakSanitizer's scan at exit crash in every
// run ("Tracer caught signal 11", reading a stale record of the main thread's thread-local
// storage, which JUCE's message thread for plug-ins leaves behind), even when no test ran it.
TEST (Lv2, InstancesFreedWhileTheirTimersRun)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    // Values change in every block, so that the tree is often copying them when an instance goes.
    for (int i = 0; i < 60; ++i)
    {
        Instance instance (world);
        ASSERT_TRUE (instance.isValid());
        instance.activate();

        for (int block = 0; block < 2 + i % 4; ++block)
        {
            for (const auto* id : { "time1", "time2", "fb1", "fb2", "pan1", "pan2", "drywet" })
                instance.set (id, (float) ((i + block) % 7));

            instance.process (std::vector<float> (blockSize), std::vector<float> (blockSize));
            std::this_thread::sleep_for (std::chrono::milliseconds (7));
        }
    }
}
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s PATH/olva.lv2\n", argv[0]);
        return 2;
    }

    bundlePath = argv[1];
    return RUN_ALL_TESTS();
}
