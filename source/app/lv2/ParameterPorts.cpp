#include "ParameterPorts.h"
#include "StateText.h"

#include "presets/GuardedReader.h"
#include "processor/Parameters.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace olva::lv2
{
namespace
{
    // JUCE's state interface expects JUCE's instance: it is handed it.
    const LV2_State_Interface& juceState()
    {
        static const auto* state = static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
        return *state;
    }

    /** False when the state holds a state string that JUCE's restore must not be given: it decodes
        the string without a look at the size written in it (MemoryBlock::fromBase64Encoding), and a
        damaged one ("-1.AAAA") makes it allocate without end. The string is read as JUCE reads it. */
    bool stateStringIsUsable (const Instance& instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state)
    {
        const auto& map = instance.map;
        size_t size = 0;
        uint32_t type = 0, valueFlags = 0;
        const auto* data = static_cast<const char*> (retrieve (state, map.map (map.handle, stateStringKey), &size, &type, &valueFlags));

        if (data == nullptr || type != map.map (map.handle, LV2_ATOM__String))
            return true;   // JUCE finds no state string there either, and says so

        return GuardedReader::isUsableBase64 (juce::String (data, size));
    }

    /** The values the parameter ports had, as the state keeps them: one finite number for each
        parameter, or nothing at all. */
    std::optional<std::vector<float>> portValuesIn (const char* text, size_t size, size_t count)
    {
        juce::StringArray words;
        words.addTokens (juce::String::fromUTF8 (text, (int) juce::jmin (size, (size_t) 4096)), " ", {});
        words.removeEmptyStrings();

        if ((size_t) words.size() != count)
            return {};

        std::vector<float> values;

        for (const auto& word : words)
        {
            // JUCE's reading, as the numbers were written: with a point whatever the host's locale.
            auto end = word.getCharPointer();
            const auto value = juce::CharacterFunctions::readDoubleValue (end);

            if (end == word.getCharPointer() || ! end.isEmpty() || ! (std::abs (value) <= std::numeric_limits<float>::max()))
                return {};

            values.push_back ((float) value);
        }

        return values;
    }
}

void makeParameterPorts (Instance& instance)
{
    if (instance.processor != nullptr)
        instance.parameters = rangedParametersOf (*instance.processor);

    if (instance.parameters.size() != Instance::numParameterPorts)
        instance.parameters.clear();

    instance.parameterPorts.fill (portOrNothing (nullptr));

    for (size_t i = 0; i < instance.parameters.size(); ++i)
    {
        instance.numberParameters[i] = dynamic_cast<const NumberParameter*> (instance.parameters[i]);
        instance.portValuesHeard[i] = plainValueOf (*instance.parameters[i]);
    }
}

void hearParameterPort (Instance& instance, size_t index, float plain) noexcept
{
    auto& heard = instance.portValuesHeard[index];

    if (! std::isfinite (plain) || heard.exchange (plain) == plain)
        return;

    // A number's normalised value straight from its range; JUCE's way for the rest.
    auto* parameter = instance.parameters[index];
    const auto* number = instance.numberParameters[index];
    parameter->setValue (number != nullptr ? number->normalisedOf (plain) : parameter->convertTo0to1 (plain));
    instance.unannounced[index].store (true, std::memory_order_relaxed);
    instance.anyUnannounced.store (true, std::memory_order_release);
}

void announceHeardPorts (Instance& instance)
{
    if (! instance.anyUnannounced.exchange (false, std::memory_order_acquire))
        return;

    for (size_t i = 0; i < instance.parameters.size(); ++i)
        if (instance.unannounced[i].exchange (false, std::memory_order_relaxed))
        {
            auto* parameter = instance.parameters[i];
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
        }
}

std::unique_ptr<juce::Timer> makePortAnnouncer (Instance& instance)
{
    struct Announcer final : juce::Timer
    {
        explicit Announcer (Instance& i) : instance (i) { startTimerHz (30); }
        ~Announcer() override { stopTimer(); }
        void timerCallback() override { announceHeardPorts (instance); }
        Instance& instance;
    };

    return std::make_unique<Announcer> (instance);
}

void followParameterPorts (Instance& instance) noexcept
{
    // Run every block for every port. Nothing moved, the usual run, costs a compare of each port's
    // bits with the value it had, folded into one test for each group of four ports; only in a
    // group that differs is each port looked at alone (a NaN, or -0 where 0 was heard, differs
    // too: hearParameterPort ignores it).
    if (instance.parameters.empty())
        return;

    constexpr size_t count = Instance::numParameterPorts, groupSize = 4;
    const auto& ports = instance.parameterPorts;
    const auto& heard = instance.portValuesHeard;
    const auto bitsOf = [] (float value) { return std::bit_cast<uint32_t> (value); };

#pragma GCC unroll 4
    for (size_t first = 0; first < count; first += groupSize)
    {
        const auto end = std::min (count, first + groupSize);
        uint32_t differ = 0;

#pragma GCC unroll 4
        for (auto i = first; i < end; ++i)
            differ |= bitsOf (*ports[i]) ^ bitsOf (heard[i].load (std::memory_order_relaxed));

        if (differ != 0)
            for (auto i = first; i < end; ++i)
                if (const auto plain = *ports[i]; bitsOf (plain) != bitsOf (heard[i].load (std::memory_order_relaxed)))
                    hearParameterPort (instance, i, plain);
    }
}

const float* portOrNothing (void* data) noexcept
{
    // A port the host left unconnected (or connected to nothing again) reads as a value that is
    // no number, which moves nothing.
    static const float nothing = std::numeric_limits<float>::quiet_NaN();
    return data != nullptr ? static_cast<const float*> (data) : &nothing;
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features)
try
{
    auto& instance = instanceOf (handle);
    announceHeardPorts (instance);
    const auto saved = juceState().save (instance.juce, store, state, flags, features);

    if (saved != LV2_STATE_SUCCESS || instance.parameters.empty())
        return saved;

    std::vector<float> heard;

    for (size_t i = 0; i < instance.parameters.size(); ++i)
        heard.push_back (instance.portValuesHeard[i].load());

    const auto text = portValuesText (heard);
    const auto& map = instance.map;
    return store (state, map.map (map.handle, portValuesKey), text.toRawUTF8(), text.getNumBytesAsUTF8() + 1,
                  map.map (map.handle, LV2_ATOM__String), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}
catch (...)
{
    return LV2_STATE_ERR_UNKNOWN;   // nothing may reach the host but a status
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
                               const LV2_Feature* const* features)
try
{
    auto& instance = instanceOf (handle);

    // A damaged state is refused whole: the plug-in keeps its values, the host hears why.
    if (! stateStringIsUsable (instance, retrieve, state))
        return LV2_STATE_ERR_UNKNOWN;

    const auto restored = juceState().restore (instance.juce, retrieve, state, flags, features);

    // The ports as they were when the state was saved are no change: the state already holds
    // what they set. A state saved before the ports existed, or whose port values are damaged,
    // leaves them as they were made.
    const auto& map = instance.map;
    size_t size = 0;
    uint32_t type = 0, valueFlags = 0;
    const auto* text = static_cast<const char*> (retrieve (state, map.map (map.handle, portValuesKey), &size, &type, &valueFlags));

    if (text != nullptr && type == map.map (map.handle, LV2_ATOM__String))
        if (const auto values = portValuesIn (text, size, instance.parameters.size()))
            for (size_t i = 0; i < values->size(); ++i)
                instance.portValuesHeard[i] = (*values)[i];

    return restored;
}
catch (...)
{
    return LV2_STATE_ERR_UNKNOWN;
}
}
