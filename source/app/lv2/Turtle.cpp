#include "Turtle.h"
#include "Instance.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <optional>

namespace olva::lv2
{
namespace
{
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

    /** The plug-in's description as hosts should read it: filed as a delay, needing nothing (the
    block length is read however a host gives it, or not at all, and an instance has a URID map
    of its own for hosts that give none), with no
    empty mail address for its maintainer, and its control sequences optional (the instance has
    its own for hosts that connect none). */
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

    /** An input control port for each parameter, after JUCE's ports, in turtle. */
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
            std::cerr << "the LV2 turtle files are not as JUCE 7.0.5 writes them; see source/app/lv2/Turtle.h\n";
            return 1;
        }

        return 0;
    }
}

const void* turtleRecall()
{
    if (juceRecall() == nullptr)
        return nullptr;

    static const RecallFeature recall { recallAsHostsShouldReadIt };
    return &recall;
}
}
