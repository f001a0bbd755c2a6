// The LV2 plug-in's entry points, wrapped around the ones JUCE 7.0.5's LV2 wrapper makes, to mend
// faults of that version without copying its wrapper. It is compiled into the LV2 plug-in only, where
// JUCE's own lv2_descriptor and lv2ui_descriptor are renamed juceLv2Descriptor and juceLv2UiDescriptor
// (see source/app/OlvaPlugin.cmake). A host holds an Instance of ours, which holds JUCE's.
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
//
// 4. It refuses to start unless the host bounds the block length and sends the longest block as a
//    4-byte atom:Int. Audacity sends it as an atom:Int of 8 bytes; lv2file bounds nothing, as the
//    standard allows. Here the longest block is read as hosts send it; where the host gives none,
//    the instance is made for a block length of ours, and a longer run() is split into pieces.
//
// 5. The turtle files it writes file the plug-in under no class, list the options and the bounded
//    block length as required, and the idle interface as a feature the editor requires (Audacity
//    calls it but does not list it, so it showed no editor), give the maintainer an empty mail
//    address, and offer a preset with an empty name for the one unnamed program. Here the written files say what the plug-in is and
//    needs, and offer no such preset.
//
// 8. It offers the parameters as LV2 parameters only (patch:Set messages on the control sequence),
//    which hosts that know only control ports cannot reach: lv2file's -p, jalv's console, and
//    Audacity 3.2, which keeps only port values between its effect dialog and the instance that
//    applies the effect. Here each parameter also gets an input control port, after JUCE's ports,
//    in the parameters' order and with their plain values; the editor writes them as it writes the
//    parameters. A port moves its parameter only when the port's value changes, and the state
//    remembers the values the ports had, so a host that stores the parameters (Ardour's sessions
//    and automation) and leaves the ports alone keeps what it stored. Ardour is asked (notOnGUI)
//    not to show the ports beside the parameters it already shows.
//
// 6. Its message thread opens a connection to the X server as it starts, though the audio part
//    shows nothing, so a host without a window (jalv on a console) died with that X server. Here the
//    connection is closed again whenever no editor is open; an editor opens its own.

#include "OlvaPluginCreation.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1   // JUCE's message thread for plug-ins names its X11 types
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <dlfcn.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juceLv2UiDescriptor (uint32_t index);

namespace
{
const LV2_Descriptor& juceDescriptor()
{
    static const auto* descriptor = juceLv2Descriptor (0);
    return *descriptor;
}

// JUCE numbers the ports as dsp.ttl lists them: the audio inputs, the audio outputs, then the
// control input and output sequences.
constexpr uint32_t numAudioPorts = 4;
constexpr uint32_t controlInPort = 4;
constexpr uint32_t controlOutPort = 5;
constexpr uint32_t firstParameterPort = 9;   // after the latency, free-wheeling and enabled ports

/** Where the state keeps the values the parameter ports had. */
constexpr auto portValuesKey = JucePlugin_LV2URI ":PortValues";

/** Where the host's control sequences go while a run is split: room for far more than a block's
    parameter changes and time positions (dsp.ttl asks hosts for 9128 bytes). */
constexpr size_t pieceSequenceBytes = 65536;

/** The block length an instance is made for when the host gives none, and the longest it accepts
    from a host: a longer run() is split into pieces of this length. */
constexpr int64_t ownBlockLength = 4096;
constexpr int64_t longestBlockLength = 65536;

/** What the host holds of one instance. */
struct Instance
{
    LV2_Handle juce = nullptr;
    juce::AudioProcessor* processor = nullptr;
    uint32_t longestRun = 0;   // the block length JUCE's instance was made for
    LV2_URID sequenceType = 0;

    // The host's buffers, as connected last.
    std::array<float*, numAudioPorts> audio {};
    const LV2_Atom_Sequence* controlIn = nullptr;
    LV2_Atom_Sequence* controlOut = nullptr;

    // 8. The parameters, their control ports as connected last, and the value each port had when
    //    it last moved its parameter (written by run(), read by a state save that may run beside it).
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<const float*> parameterPorts;
    std::unique_ptr<std::atomic<float>[]> portValuesHeard;
    LV2_URID_Map map {};

    // Sequences for one piece of a split run (64-bit words, as atoms are aligned).
    std::vector<uint64_t> pieceIn = std::vector<uint64_t> (pieceSequenceBytes / sizeof (uint64_t));
    std::vector<uint64_t> pieceOut = std::vector<uint64_t> (pieceSequenceBytes / sizeof (uint64_t));
};

Instance& instanceOf (LV2_Handle handle)
{
    return *static_cast<Instance*> (handle);
}

/** 8. The processor's parameters, when each is a ranged one with plain values (all of Olva's are);
    else none, and no parameter gets a port. */
std::vector<juce::RangedAudioParameter*> rangedParametersOf (juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> ranged;

    for (auto* parameter : processor.getParameters())
    {
        auto* withRange = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (withRange == nullptr)
            return {};

        ranged.push_back (withRange);
    }

    return ranged;
}

float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

//==============================================================================
// 4. The longest block, read as hosts send it.

const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;

    return nullptr;
}

/** An option's number, whichever numeric atom type and size the host used for it. */
std::optional<int64_t> numberIn (const LV2_URID_Map& map, const LV2_Options_Option& option)
{
    const auto is = [&map] (LV2_URID type, const char* uri) { return type == map.map (map.handle, uri); };
    const auto* value = option.value;

    if (value == nullptr)
        return {};

    if ((is (option.type, LV2_ATOM__Int) || is (option.type, LV2_ATOM__Long)) && option.size == sizeof (int64_t))
        return juce::readUnaligned<int64_t> (value);

    if ((is (option.type, LV2_ATOM__Int) || is (option.type, LV2_ATOM__Long)) && option.size == sizeof (int32_t))
        return juce::readUnaligned<int32_t> (value);

    if (is (option.type, LV2_ATOM__Float) && option.size == sizeof (float))
        return (int64_t) juce::jlimit (0.0f, 1.0e9f, juce::readUnaligned<float> (value));

    if (is (option.type, LV2_ATOM__Double) && option.size == sizeof (double))
        return (int64_t) juce::jlimit (0.0, 1.0e9, juce::readUnaligned<double> (value));

    return {};
}

/** The block length to make the instance for: the host's longest block where it gives one that
    makes sense, else one of ours. */
int32_t blockLengthFor (const LV2_URID_Map& map, const LV2_Options_Option* options)
{
    const auto key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);

    for (auto* option = options; option != nullptr && option->key != 0; ++option)
        if (option->key == key && option->context == LV2_OPTIONS_INSTANCE)
            if (const auto length = numberIn (map, *option); length && *length > 0)
                return (int32_t) juce::jmin (*length, longestBlockLength);

    return (int32_t) ownBlockLength;
}

//==============================================================================
// 7. Audacity 3.2 as Debian builds it sets SUIL_MODULE_DIR to an empty string, so the library that
//    embeds a plug-in's X11 editor in its GTK dialog finds none of its modules, and the dialog shows
//    bare port controls instead of the editor. An empty value points nowhere, for any host: it is
//    taken to mean the modules of the suil library the host has loaded.

void mendEmptySuilModuleDir()
{
    const auto* current = std::getenv ("SUIL_MODULE_DIR");

    if (current == nullptr || *current != '\0')
        return;

    Dl_info library {};
    auto* suil = dlsym (RTLD_DEFAULT, "suil_instance_new");

    if (suil == nullptr || dladdr (suil, &library) == 0 || library.dli_fname == nullptr)
        return;

    const auto modules = juce::File (library.dli_fname).getSiblingFile ("suil-0");

    if (modules.getChildFile ("libsuil_x11_in_gtk3.so").existsAsFile() || modules.getChildFile ("libsuil_x11_in_gtk2.so").existsAsFile())
        setenv ("SUIL_MODULE_DIR", modules.getFullPathName().toRawUTF8(), 1);
}

//==============================================================================
// 6. No display for the audio part.

/** The editors open in this process; touched only by instantiation and the hosts' UI threads. */
std::atomic<int> openEditors { 0 };

/** Closes the X connection of JUCE's message thread, unless an editor uses it. */
void closeDisplayUnlessAnEditorIsOpen()
{
    if (openEditors > 0 || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    const juce::MessageManagerLock heldMessageThread;

    if (openEditors == 0)
        juce::XWindowSystem::deleteInstance();
}

//==============================================================================
// 1. activate() resets the processor; 3. cleanup() holds JUCE's message thread; 4. instantiate()
//    and run() cope with every block length.

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* hostFeatures)
{
    const auto* map = static_cast<const LV2_URID_Map*> (featureData (hostFeatures, LV2_URID__map));

    if (map == nullptr)
        return nullptr;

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
        if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) != 0 && std::strcmp ((*feature)->URI, LV2_BUF_SIZE__boundedBlockLength) != 0)
            features.push_back (*feature);

    features.insert (features.end(), { &optionsFeature, &boundedFeature, nullptr });

    // JUCE's instantiate() makes the processor through createPluginFilter on this thread.
    olva::lastCreatedPlugin() = nullptr;
    auto instance = std::make_unique<Instance>();
    instance->juce = juceDescriptor().instantiate (&juceDescriptor(), sampleRate, bundlePath, features.data());
    instance->processor = olva::lastCreatedPlugin();
    instance->longestRun = (uint32_t) blockLength;
    instance->sequenceType = map->map (map->handle, LV2_ATOM__Sequence);
    instance->map = *map;
    olva::lastCreatedPlugin() = nullptr;

    if (instance->processor != nullptr)
        instance->parameters = rangedParametersOf (*instance->processor);

    const auto numParameters = instance->parameters.size();
    instance->parameterPorts.resize (numParameters, nullptr);
    instance->portValuesHeard = std::make_unique<std::atomic<float>[]> (numParameters);

    for (size_t i = 0; i < numParameters; ++i)
        instance->portValuesHeard[i] = plainValueOf (*instance->parameters[i]);

    if (instance->juce == nullptr)
        return nullptr;

    closeDisplayUnlessAnEditorIsOpen();
    mendEmptySuilModuleDir();
    return instance.release();
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = instanceOf (handle);

    if (port < numAudioPorts)
        instance.audio[port] = static_cast<float*> (data);
    else if (port == controlInPort)
        instance.controlIn = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == controlOutPort)
        instance.controlOut = static_cast<LV2_Atom_Sequence*> (data);
    else if (port >= firstParameterPort && port - firstParameterPort < instance.parameterPorts.size())
    {
        instance.parameterPorts[port - firstParameterPort] = static_cast<const float*> (data);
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

/** Calls fn for each event of a sequence, in order. */
template <typename Fn>
void forEachEvent (const LV2_Atom_Sequence& sequence, Fn&& fn)
{
    for (auto* event = lv2_atom_sequence_begin (&sequence.body); ! lv2_atom_sequence_is_end (&sequence.body, sequence.atom.size, event);
         event = lv2_atom_sequence_next (event))
        fn (*event);
}

/** Copies into piece the events of sequence from frame begin up to frame end, with times from
    the piece's start (an event before it at the start). Events that do not fit are left out. */
void copyEvents (const LV2_Atom_Sequence& sequence, int64_t begin, int64_t end, int64_t start, LV2_Atom_Sequence& piece,
                 uint32_t capacity)
{
    piece.atom.type = sequence.atom.type;
    piece.body = sequence.body;
    lv2_atom_sequence_clear (&piece);

    forEachEvent (sequence, [&] (const LV2_Atom_Event& event) {
        if (event.time.frames >= begin && event.time.frames < end)
            if (auto* copied = lv2_atom_sequence_append_event (&piece, capacity, &event))
                copied->time.frames = event.time.frames > start ? event.time.frames - start : 0;
    });
}

/** A run() longer than the block length the instance was made for, in pieces of at most that
    length: each piece gets its own part of the audio, and the control events that fall in it, once. */
void runInPieces (Instance& instance, uint32_t numFrames)
{
    const auto& juce = juceDescriptor();
    auto* pieceIn = reinterpret_cast<LV2_Atom_Sequence*> (instance.pieceIn.data());
    auto* pieceOut = reinterpret_cast<LV2_Atom_Sequence*> (instance.pieceOut.data());
    auto* hostOut = instance.controlOut;
    const auto hostOutCapacity = hostOut != nullptr ? hostOut->atom.size : 0;

    if (hostOut != nullptr)
    {
        hostOut->atom.type = instance.sequenceType;
        hostOut->body = { 0, 0 };
        lv2_atom_sequence_clear (hostOut);
    }

    for (uint32_t done = 0; done < numFrames;)
    {
        const auto piece = juce::jmin (instance.longestRun, numFrames - done);

        for (uint32_t port = 0; port < numAudioPorts; ++port)
            juce.connect_port (instance.juce, port, instance.audio[port] != nullptr ? instance.audio[port] + done : nullptr);

        if (instance.controlIn != nullptr)
        {
            // Events before the run belong to the first piece, events after it to the last.
            const auto begin = done == 0 ? std::numeric_limits<int64_t>::min() : (int64_t) done;
            const auto end = done + piece == numFrames ? std::numeric_limits<int64_t>::max() : (int64_t) (done + piece);
            copyEvents (*instance.controlIn, begin, end, (int64_t) done, *pieceIn, (uint32_t) pieceSequenceBytes - sizeof (LV2_Atom));
            juce.connect_port (instance.juce, controlInPort, pieceIn);
        }

        if (hostOut != nullptr)
        {
            pieceOut->atom = { (uint32_t) juce::jmin ((size_t) hostOutCapacity, pieceSequenceBytes - sizeof (LV2_Atom)), 0 };
            juce.connect_port (instance.juce, controlOutPort, pieceOut);
        }

        juce.run (instance.juce, piece);

        if (hostOut != nullptr && pieceOut->atom.type == instance.sequenceType)
        {
            forEachEvent (*pieceOut, [&] (const LV2_Atom_Event& event) {
                if (auto* copied = lv2_atom_sequence_append_event (hostOut, hostOutCapacity, &event))
                    copied->time.frames += done;
            });
        }

        done += piece;
    }

    // The host's buffers again, for runs that need no splitting.
    for (uint32_t port = 0; port < numAudioPorts; ++port)
        juce.connect_port (instance.juce, port, instance.audio[port]);

    juce.connect_port (instance.juce, controlInPort, const_cast<LV2_Atom_Sequence*> (instance.controlIn));
    juce.connect_port (instance.juce, controlOutPort, hostOut);
}

/** 8. Moves each parameter whose port's value changed since it was last heard. */
void followParameterPorts (Instance& instance) noexcept
{
    for (size_t i = 0; i < instance.parameterPorts.size(); ++i)
    {
        const auto* port = instance.parameterPorts[i];

        if (port == nullptr || ! std::isfinite (*port) || *port == instance.portValuesHeard[i])
            continue;

        instance.portValuesHeard[i] = *port;
        instance.parameters[i]->setValueNotifyingHost (instance.parameters[i]->convertTo0to1 (*port));
    }
}

void run (LV2_Handle handle, uint32_t numFrames)
{
    auto& instance = instanceOf (handle);
    followParameterPorts (instance);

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

    // 3. The instance's own references to JUCE and its message thread go with it, and the last ones
    //    stop the thread and shut JUCE down, which cannot happen while the thread is held; ours let
    //    that happen after the lock, in the instance's order.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::SharedResourcePointer<juce::MessageThread> messageThread;
    const juce::MessageManagerLock heldMessageThread;
    juceDescriptor().cleanup (instance->juce);
}

// JUCE's state interface and its editor expect JUCE's instance: they are handed it.

const LV2_State_Interface& juceState()
{
    static const auto* state = static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
    return *state;
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features)
{
    auto& instance = instanceOf (handle);
    const auto saved = juceState().save (instance.juce, store, state, flags, features);

    if (saved != LV2_STATE_SUCCESS || instance.parameters.empty())
        return saved;

    juce::StringArray values;

    for (size_t i = 0; i < instance.parameters.size(); ++i)
        values.add (juce::String (instance.portValuesHeard[i].load(), 9));

    const auto text = values.joinIntoString (" ");
    const auto& map = instance.map;
    return store (state, map.map (map.handle, portValuesKey), text.toRawUTF8(), text.getNumBytesAsUTF8() + 1,
                  map.map (map.handle, LV2_ATOM__String), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
                               const LV2_Feature* const* features)
{
    auto& instance = instanceOf (handle);
    const auto restored = juceState().restore (instance.juce, retrieve, state, flags, features);

    // The ports as they were when the state was saved are no change: the state already holds
    // what they set. A state saved before the ports existed leaves them as they were made.
    const auto& map = instance.map;
    size_t size = 0;
    uint32_t type = 0, valueFlags = 0;
    const auto* text = static_cast<const char*> (retrieve (state, map.map (map.handle, portValuesKey), &size, &type, &valueFlags));

    if (text != nullptr && type == map.map (map.handle, LV2_ATOM__String))
    {
        juce::StringArray values;
        values.addTokens (juce::String::fromUTF8 (text, (int) juce::jmin (size, (size_t) 4096)), " ", {});
        values.removeEmptyStrings();

        if ((size_t) values.size() == instance.parameters.size())
            for (size_t i = 0; i < instance.parameters.size(); ++i)
                instance.portValuesHeard[i] = values[(int) i].getFloatValue();
    }

    return restored;
}

const LV2UI_Descriptor& juceUiDescriptor()
{
    static const auto* descriptor = juceLv2UiDescriptor (0);
    return *descriptor;
}

/** 8. What an editor needs to write the parameter ports as its parameters move. */
struct EditorLink
{
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    Instance* instance = nullptr;
    LV2UI_Handle editor = nullptr;
    std::vector<float> portValuesWritten;   // the value the host last heard for each parameter port
};

std::mutex editorLinksLock;   // editors are made, used and closed on hosts' UI threads
std::vector<std::unique_ptr<EditorLink>> editorLinks;

EditorLink* linkOf (LV2UI_Handle editor)
{
    const std::lock_guard<std::mutex> hold (editorLinksLock);

    for (auto& link : editorLinks)
        if (link->editor == editor)
            return link.get();

    return nullptr;
}

/** JUCE's editor sets the processor's parameters directly and writes nothing to the host: the
    ports of the parameters it moved are written here, when the host gives the editor its time. */
void writeMovedParameterPorts (EditorLink& link)
{
    if (link.instance == nullptr || link.write == nullptr)
        return;

    const auto& parameters = link.instance->parameters;

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto plain = plainValueOf (*parameters[i]);

        if (plain != link.portValuesWritten[i])
        {
            link.portValuesWritten[i] = plain;
            link.write (link.controller, firstParameterPort + (uint32_t) i, sizeof (float), 0, &plain);
        }
    }
}

const LV2UI_Idle_Interface* juceIdle()
{
    static const auto* idle = static_cast<const LV2UI_Idle_Interface*> (juceUiDescriptor().extension_data (LV2_UI__idleInterface));
    return idle;
}

int editorIdles (LV2UI_Handle editor)
{
    const auto result = juceIdle()->idle (editor);

    if (auto* link = linkOf (editor))
        writeMovedParameterPorts (*link);

    return result;
}

const void* editorExtensionData (const char* uri)
{
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0 && juceIdle() != nullptr)
    {
        static const LV2UI_Idle_Interface idle { editorIdles };
        return &idle;
    }

    return juceUiDescriptor().extension_data (uri);
}

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* hostFeatures)
{
    auto link = std::make_unique<EditorLink>();
    link->write = write;
    link->controller = controller;
    std::vector<LV2_Feature> features;

    for (auto* const* feature = hostFeatures; feature != nullptr && *feature != nullptr; ++feature)
    {
        features.push_back (**feature);

        if (std::strcmp ((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*feature)->data != nullptr)
        {
            link->instance = &instanceOf ((*feature)->data);
            features.back().data = link->instance->juce;
        }
    }

    if (link->instance != nullptr)
        for (auto* parameter : link->instance->parameters)
            link->portValuesWritten.push_back (plainValueOf (*parameter));

    std::vector<const LV2_Feature*> pointers;

    for (auto& feature : features)
        pointers.push_back (&feature);

    pointers.push_back (nullptr);
    link->editor = juceUiDescriptor().instantiate (&juceUiDescriptor(), pluginUri, bundlePath, write, controller, widget, pointers.data());

    if (link->editor == nullptr)
        return nullptr;

    ++openEditors;
    auto* editor = link->editor;
    const std::lock_guard<std::mutex> hold (editorLinksLock);
    editorLinks.push_back (std::move (link));
    return editor;
}

/** 8. The host tells the editor a port's value: a parameter port sets its parameter. */
void editorHearsPort (LV2UI_Handle editor, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    if (port >= firstParameterPort && protocol == 0 && size == sizeof (float))
    {
        auto* link = linkOf (editor);
        const auto index = port - firstParameterPort;
        const auto plain = *static_cast<const float*> (buffer);

        if (link == nullptr || link->instance == nullptr || index >= link->instance->parameters.size() || ! std::isfinite (plain))
            return;

        auto* parameter = link->instance->parameters[index];
        link->portValuesWritten[index] = plain;

        if (const auto value = parameter->convertTo0to1 (plain); value != parameter->getValue())
            parameter->setValueNotifyingHost (value);

        return;
    }

    juceUiDescriptor().port_event (editor, port, size, protocol, buffer);
}

void cleanupUi (LV2UI_Handle editor)
{
    // JUCE's message thread starts again when its last editor goes, and connects again.
    juceUiDescriptor().cleanup (editor);

    {
        const std::lock_guard<std::mutex> hold (editorLinksLock);
        editorLinks.erase (std::remove_if (editorLinks.begin(), editorLinks.end(), [editor] (const auto& link) { return link->editor == editor; }),
                           editorLinks.end());
    }

    --openEditors;
    closeDisplayUnlessAnEditorIsOpen();
}

//==============================================================================
// 2. and 5. The turtle files as hosts should read them.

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

using TextChange = std::pair<const char*, const char*>;

/** The text with each change made, or empty when one of them finds nothing to change: JUCE then
    wrote something that this does not know. */
juce::String withChanges (juce::String text, std::initializer_list<TextChange> changes)
{
    for (const auto& [from, to] : changes)
    {
        if (! text.contains (from))
            return {};

        text = text.replace (from, to);
    }

    return text;
}

/** The plug-in's description as hosts should read it: filed as a delay, needing only what it
    cannot do without (the block length is read however a host gives it, or not at all), and with
    no empty mail address for its maintainer. */
juce::String describedAsItIs (const juce::String& turtle)
{
    return withChanges (turtle, {
                                    { "\ta lv2:Plugin ;\n", "\ta lv2:DelayPlugin , lv2:Plugin ;\n" },
                                    { "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ;\n",
                                      "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n" },
                                    { "\tlv2:requiredFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n", "\tlv2:requiredFeature\n\t\turid:map ;\n" },
                                    { "\t\tfoaf:mbox <> ;\n", "" },
                                });
}

/** 8. An input control port for each parameter, after JUCE's ports, in turtle. */
juce::String parameterPortsOf (juce::AudioProcessor& processor)
{
    const auto plain = [] (float value) { return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."); };
    const auto parameters = rangedParametersOf (processor);
    juce::String ports;
    auto index = firstParameterPort;

    for (auto* ranged : parameters)
    {
        const auto& range = ranged->getNormalisableRange();
        ports << "\t] , [\n";
        ports << "\t\ta lv2:InputPort , lv2:ControlPort ;\n";
        ports << "\t\tlv2:index " << (int) index++ << " ;\n";
        ports << "\t\tlv2:symbol \"" << ranged->getParameterID() << "\" ;\n";
        ports << "\t\tlv2:name \"" << ranged->getName (1024) << "\" ;\n";
        ports << "\t\tlv2:default " << plain (ranged->convertFrom0to1 (ranged->getDefaultValue())) << " ;\n";
        ports << "\t\tlv2:minimum " << plain (range.start) << " ;\n";
        ports << "\t\tlv2:maximum " << plain (range.end) << " ;\n";

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
        {
            ports << "\t\tlv2:portProperty lv2:integer , lv2:enumeration , pprop:notOnGUI ;\n";

            for (int item = 0; item < choice->choices.size(); ++item)
                ports << "\t\tlv2:scalePoint [ rdfs:label \"" << choice->choices[item] << "\" ; rdf:value " << item << " ] ;\n";
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
            ports << "\t\tlv2:portProperty lv2:toggled , pprop:notOnGUI ;\n";
        else
            ports << "\t\tlv2:portProperty pprop:notOnGUI ;\n";
    }

    return ports;
}

/** The editor's description with the idle interface optional: hosts that call it because the
    editor offers it (Audacity 3.2) without listing it as a feature then show the editor instead
    of refusing it. */
juce::String editorAsItIs (const juce::String& turtle)
{
    return withChanges (turtle, {
                                    { "\tlv2:requiredFeature\n\t\tui:idleInterface ,\n", "\tlv2:requiredFeature\n" },
                                    { "\tlv2:optionalFeature\n", "\tlv2:optionalFeature\n\t\tui:idleInterface ,\n" },
                                });
}

/** The bundle's manifest without the presets that have no name: JUCE offers the one unnamed
    program as one, which hosts show as an empty line in their preset menus. */
juce::String withoutUnnamedPresets (const juce::String& manifest)
{
    juce::String kept;

    // JUCE ends each statement with a blank line.
    for (auto rest = manifest; rest.isNotEmpty();)
    {
        const auto end = rest.indexOf ("\n\n");
        const auto statement = end < 0 ? rest : rest.substring (0, end + 2);
        rest = end < 0 ? juce::String() : rest.substring (end + 2);

        if (! (statement.contains ("a pset:Preset ;") && statement.contains ("rdfs:label \"\" ;")))
            kept << statement;
    }

    return kept;
}

bool rewrite (const juce::File& file, const std::function<juce::String (const juce::String&)>& change)
{
    const auto text = file.existsAsFile() ? change (file.loadFileAsString()) : juce::String();
    return text.isNotEmpty() && file.replaceWithText (text, false, false, "\n");
}

int recallAsHostsShouldReadIt (const char* libraryPath)
{
    const auto result = juceRecall()->doRecall (libraryPath);

    if (result != 0)
        return result;

    const juce::ScopedJuceInitialiser_GUI juce;
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    const auto ports = parameterPortsOf (*processor);
    const auto library = juce::File (juce::String::fromUTF8 (libraryPath));
    const auto wroteAll = ports.isNotEmpty()
                          && rewrite (library.getSiblingFile ("dsp.ttl"),
                                      [&ports] (const juce::String& turtle) {
                                          return withChanges (describedAsItIs (withPlainScalePoints (turtle)),
                                                              { { "\t] ;\n\topts:supportedOption", (ports + "\t] ;\n\topts:supportedOption").toRawUTF8() } });
                                      })
                          && rewrite (library.getSiblingFile ("ui.ttl"), editorAsItIs)
                          && rewrite (library.getSiblingFile ("manifest.ttl"), withoutUnnamedPresets);

    if (! wroteAll)
    {
        std::cerr << "the LV2 turtle files are not as JUCE 7.0.5 writes them; see source/app/Lv2Workarounds.cpp\n";
        return 1;
    }

    return 0;
}

const void* extensionData (const char* uri)
{
    if (std::strcmp (uri, turtleRecallUri) == 0 && juceRecall() != nullptr)
    {
        static const RecallFeature recall { recallAsHostsShouldReadIt };
        return &recall;
    }

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
    {
        static const LV2_State_Interface state { saveState, restoreState };
        return &state;
    }

    // JUCE's plug-in offers nothing else that takes an instance.
    return juceDescriptor().extension_data (uri);
}
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor { juceDescriptor().URI, instantiate, connectPort, activate,
                                             run, deactivate, cleanup, extensionData };
    return &descriptor;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2UI_Descriptor descriptor { juceUiDescriptor().URI, instantiateUi, cleanupUi, editorHearsPort, editorExtensionData };
    return &descriptor;
}
