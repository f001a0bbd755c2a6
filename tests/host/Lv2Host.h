// A host of the LV2 bundle under test through lilv, the library Ardour, jalv and Carla build on:
// a world that holds that bundle alone, an instance run as hosts run it (audio, control ports,
// control sequences with patch:Set and time:Position, the state interface, each way of giving the
// longest block), and what the tests ask of what it plays.

#pragma once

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

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace olva::lilvhost
{
inline std::string bundlePath;   // given on the command line
inline const std::string pluginUri = OLVA_LV2_URI;
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;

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
        const auto index = portIndexOf (symbol);
        ASSERT_TRUE (index.has_value()) << symbol;
        controls[*index] = value;
    }

    /** Connects a control port to nothing (a null buffer), or to its value again. */
    void connectPort (const char* symbol, bool toItsValue)
    {
        const auto index = portIndexOf (symbol);
        ASSERT_TRUE (index.has_value()) << symbol;
        lilv_instance_connect_port (instance, *index, toItsValue ? &controls[*index] : nullptr);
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
    std::optional<uint32_t> portIndexOf (const char* symbol) const
    {
        auto* node = lilv_new_string (world.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (world.plugin, node);
        lilv_node_free (node);
        return port != nullptr ? std::optional (lilv_port_get_index (world.plugin, port)) : std::nullopt;
    }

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

inline std::vector<float> impulseAt (int position, int length)
{
    std::vector<float> signal ((size_t) length);
    signal[(size_t) position] = 1.0f;
    return signal;
}

/** The positions of the samples louder than the threshold. */
inline std::vector<int> echoes (const std::vector<float>& signal, float threshold = 1.0e-3f)
{
    std::vector<int> found;

    for (size_t i = 0; i < signal.size(); ++i)
        if (std::abs (signal[i]) > threshold)
            found.push_back ((int) i);

    return found;
}

// At the default tempo of 120 BPM a quarter note is 24000 samples at 48 kHz.
inline const std::map<std::string, double> noteSamples { { "1", 96000 }, { "1/2", 48000 }, { "1/4", 24000 }, { "1/8", 12000 }, { "1/16", 6000 }, { "1/32", 3000 } };
inline const std::map<std::string, double> subdivisionFactors { { "Straight", 1.0 }, { "Dot", 1.5 }, { "Triplet", 2.0 / 3.0 } };
}
