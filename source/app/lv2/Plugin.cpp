// The LV2 plug-in's descriptor and an instance's life, around JUCE 7.0.5's:
// - instantiate() gives JUCE the host's features with the longest block as BlockLength.h reads
//   it, and a URID map of the instance's own where the host gives none (lv2apply and ecasound
//   instantiate with no features at all), and keeps the parameters for their ports
//   (ParameterPorts.h);
// - activate() and deactivate() do nothing in JUCE's wrapper, and the processor is prepared only
//   when the instance is made, so the delay lines kept their echoes across a host's reset (Ardour
//   resets a plug-in this way after an export). The LV2 standard asks activate() to reset all
//   state that depends on the instance's history: here it prepares the processor afresh, as
//   instantiation did;
// - the plug-in's timers (the parameter tree's among them) run on a message thread of JUCE's own,
//   but JUCE's cleanup() destroys the processor on the host's thread while they may be running, so
//   a timer could lock a mutex that was being destroyed. Here the instance is destroyed while that
//   message thread is held.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1   // JUCE's message thread for plug-ins names its X11 types
#include "BlockLength.h"
#include "EditorLink.h"
#include "Instance.h"
#include "ParameterPorts.h"
#include "QuietRun.h"
#include "Turtle.h"
#include "../OlvaPluginCreation.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <cstring>
#include <vector>

namespace olva::lv2
{
namespace
{
    const void* featureData (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return (*feature)->data;

        return nullptr;
    }

    LV2_Handle makeInstance (double sampleRate, const char* bundlePath, const LV2_Feature* const* hostFeatures)
    {
        auto instance = std::make_unique<Instance>();
        const auto* map = static_cast<const LV2_URID_Map*> (featureData (hostFeatures, LV2_URID__map));

        // Hosts that give no features at all (lv2apply, ecasound) get the instance's own URID map.
        if (map == nullptr)
            map = &instance->ownMap.map;

        const LV2_Feature mapFeature { LV2_URID__map, const_cast<LV2_URID_Map*> (map) };

        // JUCE is handed the host's features with the longest block as it reads it, and told that
        // the block length is bounded: run() below keeps it so.
        const auto* hostOptions = static_cast<const LV2_Options_Option*> (featureData (hostFeatures, LV2_OPTIONS__options));
        const auto blockLength = blockLengthFor (*map, hostOptions);
        const auto maxBlockLengthKey = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
        std::vector<LV2_Options_Option> options;

        for (auto* option = hostOptions; option != nullptr && option->key != 0; ++option)
            if (option->key != maxBlockLengthKey)
                options.push_back (*option);

        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxBlockLengthKey, sizeof (int32_t), map->map (map->handle, LV2_ATOM__Int), &blockLength });
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        std::vector<const LV2_Feature*> features;

        for (auto* const* feature = hostFeatures; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) != 0 && std::strcmp ((*feature)->URI, LV2_BUF_SIZE__boundedBlockLength) != 0
                && std::strcmp ((*feature)->URI, LV2_URID__map) != 0)
                features.push_back (*feature);

        features.insert (features.end(), { &mapFeature, &optionsFeature, &boundedFeature, nullptr });

        // JUCE's instantiate() makes the processor through createPluginFilter on this thread.
        olva::lastCreatedPlugin() = nullptr;

        {
            // Taken by the processor JUCE makes, and forgotten whatever happens, so that no later
            // processor of this thread gets this instance's listener.
            struct FirstListener
            {
                explicit FirstListener (juce::AudioProcessorListener& l) { olva::firstListenerOfNextPlugin() = &l; }
                ~FirstListener() { olva::firstListenerOfNextPlugin() = nullptr; }
            } first { instance->news };

            instance->juce = juceDescriptor().instantiate (&juceDescriptor(), sampleRate, bundlePath, features.data());
        }

        instance->processor = olva::lastCreatedPlugin();
        instance->longestRun = (uint32_t) blockLength;
        makeOwnSequences (*instance, map->map (map->handle, LV2_ATOM__Sequence));
        instance->map = *map;
        olva::lastCreatedPlugin() = nullptr;

        makeParameterPorts (*instance);

        if (instance->juce == nullptr)
            return nullptr;

        instance->announcer = makePortAnnouncer (*instance);
        connectControlSequences (*instance);
        closeDisplayUnlessAnEditorIsOpen();
        mendEmptySuilModuleDir();
        return instance.release();
    }

    LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* hostFeatures)
    {
        try
        {
            return makeInstance (sampleRate, bundlePath, hostFeatures);
        }
        catch (...)
        {
            return nullptr;   // the host hears that no instance was made, and nothing more
        }
    }

    void connectPort (LV2_Handle handle, uint32_t port, void* data)
    {
        auto& instance = instanceOf (handle);

        if (port < numAudioPorts)
            instance.audio[port] = static_cast<float*> (data);
        else if (port == controlInPort || port == controlOutPort)
        {
            if (port == controlInPort)
                instance.controlIn = static_cast<const LV2_Atom_Sequence*> (data);
            else
                instance.controlOut = static_cast<LV2_Atom_Sequence*> (data);

            connectControlSequences (instance);
            return;
        }
        else if (port == latencyPort)
            instance.latency = static_cast<float*> (data);
        else if (port == freeWheelingPort)
            instance.freeWheeling = static_cast<const float*> (data);
        else if (port == enabledPort)
            instance.enabled = static_cast<const float*> (data);
        else if (port >= firstParameterPort && port - firstParameterPort < Instance::numParameterPorts)
        {
            instance.parameterPorts[port - firstParameterPort] = portOrNothing (data);
            return;   // JUCE knows no such port
        }

        juceDescriptor().connect_port (instance.juce, port, data);
    }

    void activate (LV2_Handle handle)
    {
        auto& instance = instanceOf (handle);
        juceDescriptor().activate (instance.juce);

        // The host never runs activate() while it runs the instance, so the audio path is idle here.
        if (auto* processor = instance.processor)
            processor->prepareToPlay (processor->getSampleRate(), processor->getBlockSize());
    }

    void run (LV2_Handle handle, uint32_t numFrames)
    {
        auto& instance = instanceOf (handle);
        followParameterPorts (instance);

        if (numFrames <= instance.longestRun && runQuietly (instance, numFrames))
            return;

        if (instance.controlOut == nullptr)
            emptyOwnOutput (instance);

        if (numFrames <= instance.longestRun)
            juceDescriptor().run (instance.juce, numFrames);
        else
            runInPieces (instance, numFrames);
    }

    void deactivate (LV2_Handle handle)
    {
        juceDescriptor().deactivate (instanceOf (handle).juce);
    }

    void cleanup (LV2_Handle handle)
    {
        const std::unique_ptr<Instance> instance (&instanceOf (handle));

        // The instance's own references to JUCE and its message thread go with it, and the last ones
        //    stop the thread and shut JUCE down, which cannot happen while the thread is held; ours let
        //    that happen after the lock, in the instance's order.
        const juce::ScopedJuceInitialiser_GUI juce;
        const juce::SharedResourcePointer<juce::MessageThread> messageThread;
        const juce::MessageManagerLock heldMessageThread;
        instance->announcer = nullptr;
        juceDescriptor().cleanup (instance->juce);
    }

    const void* extensionData (const char* uri)
    {
        if (std::strcmp (uri, turtleRecallUri) == 0)
            if (const auto* recall = turtleRecall())
                return recall;

        if (std::strcmp (uri, LV2_STATE__interface) == 0)
        {
            static const LV2_State_Interface state { saveState, restoreState };
            return &state;
        }

        // JUCE's plug-in offers nothing else that takes an instance.
        return juceDescriptor().extension_data (uri);
    }
}
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    using namespace olva::lv2;
    static const LV2_Descriptor descriptor { juceDescriptor().URI, instantiate, connectPort, activate,
                                             run, deactivate, cleanup, extensionData };
    return &descriptor;
}
