// The LV2 plug-in's entry point, wrapped around the one JUCE 7.0.5's LV2 wrapper makes, to mend three
// faults of that version without copying its wrapper. It is compiled into the LV2 plug-in only,
// where JUCE's own lv2_descriptor is renamed juceLv2Descriptor (see source/app/OlvaPlugin.cmake).
//
// 1. activate() and deactivate() do nothing there, and the processor is prepared only when the
//    instance is made, so the delay lines kept their echoes across a host's reset (Ardour resets a
//    plug-in this way after an export). The LV2 standard asks activate() to reset all state that
//    depends on the instance's history: here it prepares the processor afresh, as instantiation did.
//
// 2. The turtle it writes gives each choice parameter plain bounds (0 to the last index) but scale
//    points with fractions of the range (0, 0.2, 0.4 ...), while a host's value is read as a plain
//    index, so a host's menu chose the wrong item. Here the written dsp.ttl gets plain scale points.
//
// 3. The plug-in's timers (the parameter tree's among them) run on a message thread of JUCE's own,
//    but cleanup() destroys the processor on the host's thread while they may be running, so a timer
//    could lock a mutex that was being destroyed. Here the instance is destroyed while that message
//    thread is held.

#include "OlvaPluginCreation.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1   // JUCE's message thread for plug-ins names its X11 types
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <lv2/core/lv2.h>

#include <map>
#include <mutex>

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);

namespace
{
const LV2_Descriptor& juceDescriptor()
{
    static const auto* descriptor = juceLv2Descriptor (0);
    return *descriptor;
}

//==============================================================================
// 1. activate() resets the processor.

std::mutex instancesLock;
std::map<LV2_Handle, juce::AudioProcessor*> processors;

juce::AudioProcessor* processorOf (LV2_Handle instance)
{
    const std::lock_guard<std::mutex> hold (instancesLock);
    const auto found = processors.find (instance);
    return found != processors.end() ? found->second : nullptr;
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    // JUCE's instantiate() makes the processor through createPluginFilter on this thread.
    olva::lastCreatedPlugin() = nullptr;
    auto* instance = juceDescriptor().instantiate (&juceDescriptor(), sampleRate, bundlePath, features);

    if (instance != nullptr && olva::lastCreatedPlugin() != nullptr)
    {
        const std::lock_guard<std::mutex> hold (instancesLock);
        processors[instance] = olva::lastCreatedPlugin();
    }

    olva::lastCreatedPlugin() = nullptr;
    return instance;
}

void activate (LV2_Handle instance)
{
    juceDescriptor().activate (instance);

    // The host never runs activate() while it runs the instance, so the audio path is idle here.
    if (auto* processor = processorOf (instance))
        processor->prepareToPlay (processor->getSampleRate(), processor->getBlockSize());
}

void cleanup (LV2_Handle instance)
{
    {
        const std::lock_guard<std::mutex> hold (instancesLock);
        processors.erase (instance);
    }

    // 3. The instance's own references to JUCE and its message thread go with it, and the last ones
    //    stop the thread and shut JUCE down, which cannot happen while the thread is held; ours let
    //    that happen after the lock, in the instance's order.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::SharedResourcePointer<juce::MessageThread> messageThread;
    const juce::MessageManagerLock heldMessageThread;
    juceDescriptor().cleanup (instance);
}

//==============================================================================
// 2. Plain scale points in the written turtle.

/** JUCE's private extension through which its build step has the plug-in write its turtle files. */
constexpr auto turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct RecallFeature
{
    int (*doRecall) (const char*);
};

const RecallFeature* juceRecall()
{
    return static_cast<const RecallFeature*> (juceDescriptor().extension_data (turtleRecallUri));
}

/** The number after a turtle predicate on a line such as "\tlv2:minimum 0 ;". */
std::optional<double> numberAfter (const juce::String& line, const juce::String& predicate)
{
    const auto trimmed = line.trim();

    if (! trimmed.startsWith (predicate + " "))
        return {};

    return trimmed.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
}

/** Rewrites each "rdf:value" of a parameter's scale points from a fraction of its range to the
    plain value the same item has, which is what the plug-in reads. */
juce::String withPlainScalePoints (const juce::String& turtle)
{
    juce::StringArray lines;
    lines.addLines (turtle);
    double minimum = 0.0, maximum = 1.0;

    for (auto& line : lines)
    {
        if (const auto lowest = numberAfter (line, "lv2:minimum"))
            minimum = *lowest;
        else if (const auto highest = numberAfter (line, "lv2:maximum"))
            maximum = *highest;
        else if (const auto fraction = numberAfter (line, "rdf:value"))
        {
            const auto plain = std::round (minimum + *fraction * (maximum - minimum));
            line = line.upToFirstOccurrenceOf ("rdf:value", true, false) + " " + juce::String (plain, 1) + " ;";
        }
    }

    return lines.joinIntoString ("\n") + "\n";
}

int recallWithPlainScalePoints (const char* libraryPath)
{
    const auto result = juceRecall()->doRecall (libraryPath);

    if (result != 0)
        return result;

    const auto turtle = juce::File (juce::String::fromUTF8 (libraryPath)).getSiblingFile ("dsp.ttl");

    if (! turtle.existsAsFile() || ! turtle.replaceWithText (withPlainScalePoints (turtle.loadFileAsString())))
        return 1;

    return 0;
}

const void* extensionData (const char* uri)
{
    if (std::strcmp (uri, turtleRecallUri) == 0 && juceRecall() != nullptr)
    {
        static const RecallFeature recall { recallWithPlainScalePoints };
        return &recall;
    }

    return juceDescriptor().extension_data (uri);
}
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor { juceDescriptor().URI, instantiate, juceDescriptor().connect_port, activate,
                                             juceDescriptor().run, juceDescriptor().deactivate, cleanup, extensionData };
    return &descriptor;
}
