#include "ParameterPorts.h"

#include <lv2/atom/atom.h>

namespace olva::lv2
{
namespace
{
    /** Where the state keeps the values the parameter ports had. */
    constexpr auto portValuesKey = JucePlugin_LV2URI ":PortValues";

    // JUCE's state interface expects JUCE's instance: it is handed it.
    const LV2_State_Interface& juceState()
    {
        static const auto* state = static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
        return *state;
    }
}

void hearParameterPort (Instance& instance, size_t index, float plain) noexcept
{
    if (! std::isfinite (plain) || instance.portValuesHeard[index].exchange (plain) == plain)
        return;

    auto* parameter = instance.parameters[index];
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void followParameterPorts (Instance& instance) noexcept
{
    for (size_t i = 0; i < instance.parameterPorts.size(); ++i)
        if (const auto* port = instance.parameterPorts[i])
            hearParameterPort (instance, i, *port);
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
}
