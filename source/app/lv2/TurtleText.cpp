#include "TurtleText.h"

#include <optional>

namespace olva::lv2
{
namespace
{
    /** The number after a turtle predicate on a line such as "\tlv2:minimum 0 ;". */
    std::optional<double> numberAfter (const juce::String& line, const juce::String& predicate)
    {
        const auto trimmed = line.trim();

        if (! trimmed.startsWith (predicate + " "))
            return {};

        return trimmed.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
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

    /** dsp.ttl as dspAsHostsShouldReadIt says, but for the scale points and the ports. */
    juce::String describedAsItIs (const juce::String& turtle)
    {
        return withChanges (turtle, {
                                        { "\ta lv2:Plugin ;\n", "\ta lv2:DelayPlugin , lv2:Plugin ;\n" },
                                        { "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ;\n",
                                          "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ,\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n" },
                                        { "\tlv2:requiredFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n", "" },
                                        { "\t\tfoaf:mbox <> ;\n", "" },
                                        { "\t\tlv2:symbol \"in\" ;\n", "\t\tlv2:symbol \"in\" ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n" },
                                        { "\t\tlv2:symbol \"out\" ;\n", "\t\tlv2:symbol \"out\" ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n" },
                                    });
    }
}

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

juce::String dspAsHostsShouldReadIt (const juce::String& turtle, const juce::String& parameterPorts)
{
    return withChanges (describedAsItIs (withPlainScalePoints (turtle)),
                        { { "\t] ;\n\topts:supportedOption", (parameterPorts + "\t] ;\n\topts:supportedOption").toRawUTF8() } });
}

juce::String editorAsItIs (const juce::String& turtle)
{
    return withChanges (turtle, {
                                    { "\tlv2:requiredFeature\n\t\tui:idleInterface ,\n", "\tlv2:requiredFeature\n" },
                                    { "\tlv2:optionalFeature\n", "\tlv2:optionalFeature\n\t\tui:idleInterface ,\n" },
                                });
}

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
}
