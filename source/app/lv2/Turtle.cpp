#include "Turtle.h"
#include "Instance.h"
#include "TurtleText.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include <cstring>
#include <functional>
#include <iostream>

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
                                          [&ports] (const juce::String& turtle) { return dspAsHostsShouldReadIt (turtle, ports); })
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
