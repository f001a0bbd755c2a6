#include "Parameters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string_view>

namespace olva
{
namespace
{
    template <typename Table, typename NameOf>
    juce::StringArray namesOf (const Table& table, NameOf nameOf)
    {
        juce::StringArray names;

        for (const auto& entry : table)
            names.add (nameOf (entry));

        return names;
    }

    /** The name of a tap's parameter: "Notenart" of tap 1 is "Notenart 1". */
    juce::String ofTap (const char* name, int tap)
    {
        return tap == 0 ? juce::String (name) : name + juce::String (" ") + juce::String (tap);
    }

    constexpr bool eachOnce (const decltype (hostOrder)& order)
    {
        for (size_t i = 0; i < order.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (std::string_view (order[i]) == order[j])
                    return false;

        return true;
    }

    static_assert (eachOnce (hostOrder), "a parameter is in the host's order twice");

    juce::StringArray modeChoices()
    {
        return namesOf (modeNames, [] (const char* name) { return name; });
    }
    juce::StringArray noteChoices()
    {
        return namesOf (noteLengthBeats, [] (const NoteLength& note) { return note.name; });
    }
    juce::StringArray subdivisionChoices()
    {
        return namesOf (subdivisionFactors, [] (const Subdivision& subdivision) { return subdivision.name; });
    }

    constexpr int noTap = 0;

    // Every door a host sets a parameter through (a VST3 setParamNormalized, an LV2 patch:Set, the
    // audio thread's parameter changes) ends in setValue(), which JUCE's parameters give no way to
    // refuse a value in. A value that is not a number is refused where they turn it into a plain
    // value: the ranges below are JUCE's own, but for that one value, which keeps the parameter's
    // value as it was, as a restored state's does. An infinity is still held at the range's end.

    /** JUCE's snapping of a linear range with a step (NormalisableRange::snapToLegalValue). */
    float snappedToStep (float start, float end, float interval, float v) noexcept
    {
        v = start + interval * std::floor ((v - start) / interval + 0.5f);
        return (v <= start || end <= start) ? start : (v >= end ? end : v);
    }

    /** A linear range with a step, as JUCE's NormalisableRange (start, end, interval) maps and
        snaps, whose snapping gives current() for a value that is not a number. */
    juce::NormalisableRange<float> linearRangeKeeping (float start, float end, float interval, std::function<float()> current)
    {
        // The mapping is JUCE's own linear one (no functions given for it: a host's automation
        // converts every value twice each way), the snapping this one.
        juce::NormalisableRange<float> range { start, end, nullptr, nullptr,
                                               [interval, current = std::move (current)] (float s, float e, float v) {
                                                   return std::isnan (v) ? current() : snappedToStep (s, e, interval, v);
                                               } };
        range.interval = interval;
        return range;
    }

    /** A choice whose index stays as it was for a value that is not a number (JUCE's would take
        the first item). */
    class ChoiceParameter final : public juce::AudioParameterChoice
    {
    public:
        using juce::AudioParameterChoice::AudioParameterChoice;

        const juce::NormalisableRange<float>& getNormalisableRange() const override { return keepingRange; }

    private:
        // JUCE's choice range: an index from 0 to the last item, one a step.
        const juce::NormalisableRange<float> keepingRange = [this] {
            juce::NormalisableRange<float> range { 0.0f, (float) choices.size() - 1.0f,
                                                   [] (float, float end, float v) { return juce::jlimit (0.0f, end, v * end); },
                                                   [] (float, float end, float v) { return juce::jlimit (0.0f, 1.0f, v / end); },
                                                   [this] (float start, float end, float v) {
                                                       return std::isnan (v) ? (float) getIndex() : (float) juce::roundToInt (juce::jlimit (start, end, v));
                                                   } };
            range.interval = 1.0f;
            return range;
        }();
    };

    /** A switch that stays as it was for a value that is not a number: JUCE's switch keeps the
        value it is given as it is, so the value is put back once it has arrived. */
    class SwitchParameter final : public juce::AudioParameterBool
    {
    public:
        using juce::AudioParameterBool::AudioParameterBool;

    private:
        void valueChanged (bool) override
        {
            // JUCE's switch keeps these private: they are reached as every parameter's.
            auto& parameter = static_cast<juce::AudioProcessorParameter&> (*this);
            const auto given = parameter.getValue();

            if (std::isnan (given))
                parameter.setValue (lastNumber.load());
            else
                lastNumber = given;
        }

        std::atomic<float> lastNumber { static_cast<const juce::AudioProcessorParameter&> (*this).getDefaultValue() };
    };
}

/** The parameters made so far, until the layout takes them in the order the host sees them. */
class ParametersBeingMade
{
public:
    juce::AudioParameterChoice& choice (const char* id, const char* name, int tap, const juce::StringArray& choices, int defaultIndex)
    {
        return keep (std::make_unique<ChoiceParameter> (juce::ParameterID { id, 0 }, ofTap (name, tap), choices, defaultIndex));
    }

    NumberParameter& number (const char* id, const NumberParameter::Declaration& declaration, int tap, float defaultValue)
    {
        return keep (std::make_unique<NumberParameter> (id, declaration, tap, defaultValue));
    }

    juce::AudioParameterBool& toggle (const char* id, const char* name, bool defaultValue)
    {
        return keep (std::make_unique<SwitchParameter> (juce::ParameterID { id, 0 }, name, defaultValue));
    }

    /** Hands every parameter on to the layout, in the host's order. One the order leaves out
        still goes, after the rest, so that nothing made is destroyed while the processor holds it;
        the parameters' test finds it there. */
    void handOverTo (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
    {
        for (const auto* id : hostOrder)
        {
            const auto made = std::find_if (parameters.begin(), parameters.end(), [id] (const auto& p) { return p != nullptr && p->paramID == id; });
            jassert (made != parameters.end());   // in the host's order, but never made

            if (made != parameters.end())
                layout.add (std::move (*made));
        }

        for (auto& left : parameters)
            if (left != nullptr)
                layout.add (std::move (left));
    }

private:
    template <typename Parameter>
    Parameter& keep (std::unique_ptr<Parameter> parameter)
    {
        auto& reference = *parameter;
        parameters.push_back (std::move (parameter));
        return reference;
    }

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
};

NumberParameter::NumberParameter (const char* id, const Declaration& declaration, int tap, float defaultValue)
    : juce::AudioParameterFloat (juce::ParameterID { id, 0 }, ofTap (declaration.caption, tap) + " [" + declaration.unit + "]",
                                 linearRangeKeeping (declaration.start, declaration.end, 1.0f, [this] { return get(); }), defaultValue),
      caption (declaration.caption), unit (declaration.unit)
{
}

float NumberParameter::normalisedOf (float plain) const noexcept
{
    return range.convertTo0to1 (snappedToStep (range.start, range.end, range.interval, plain));
}

// clang-format off
TapParameters::TapParameters (ParametersBeingMade& made, const Start& start)
    : number (start.number),
      note        (made.choice (start.ids.note,        "Notenart",              number, noteChoices(), start.note)),
      subdivision (made.choice (start.ids.subdivision, "Betonung",              number, subdivisionChoices(), start.subdivision)),
      time        (made.number (start.ids.time,        { "Time",     "ms",   10.0f, 2000.0f }, number, start.timeMs)),
      pan         (made.number (start.ids.pan,         { "Pan",      "%",  -100.0f,  100.0f }, number, start.pan)),
      feedback    (made.number (start.ids.feedback,    { "Feedback", "%",     0.0f,  100.0f }, number, start.feedback))
{
}

OlvaParameters::OlvaParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, ParametersBeingMade&& made)
    : mode   (made.choice (ids::mode, "Modus", noTap, modeChoices(), dualMode)),
      sync   (made.toggle (ids::sync, "Tempo-Sync", true)),
      dryWet (made.number (ids::dryWet, { "Dry/Wet", "%", 0.0f, 100.0f }, noTap, 50.0f)),
      tap1   (made, { .number = 1, .ids = { ids::note1, ids::subdiv1, ids::time1, ids::pan1, ids::fb1 },
                      .note = 3, .subdivision = 2, .timeMs =  500.0f, .pan = -100.0f, .feedback = 50.0f }),
      tap2   (made, { .number = 2, .ids = { ids::note2, ids::subdiv2, ids::time2, ids::pan2, ids::fb2 },
                      .note = 2, .subdivision = 0, .timeMs = 1000.0f, .pan =  100.0f, .feedback = 50.0f })
// clang-format on
{
    made.handOverTo (layout);
}

OlvaParameters::OlvaParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
    : OlvaParameters (layout, ParametersBeingMade {})
{
}
}
