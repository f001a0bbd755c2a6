// The LV2 bundle's turtle files as the build rewrites them from what JUCE 7.0.5 writes: on small
// excerpts of JUCE's text, each change, and a build that fails (an empty result) when JUCE wrote
// something else. The bundle the build made is checked whole, through lilv, in tests/host/.

#include "app/lv2/TurtleText.h"

#include <gtest/gtest.h>

using namespace olva;

using namespace olva::lv2;

namespace
{
/** The parts of a dsp.ttl that JUCE 7.0.5 writes and the build changes, in JUCE's layout. */
const juce::String juceDsp = "<" JucePlugin_LV2URI ">\n"
                             "\ta lv2:Plugin ;\n"
                             "\tdoap:maintainer [\n"
                             "\t\tfoaf:name \"Olva Audio\" ;\n"
                             "\t\tfoaf:mbox <> ;\n"
                             "\t] ;\n"
                             "\tlv2:optionalFeature\n"
                             "\t\tlv2:hardRTCapable ;\n"
                             "\tlv2:requiredFeature\n"
                             "\t\turid:map ,\n"
                             "\t\topts:options ,\n"
                             "\t\tbufs:boundedBlockLength ;\n"
                             "\tlv2:port [\n"
                             "\t\tlv2:index 4 ;\n"
                             "\t\tlv2:symbol \"in\" ;\n"
                             "\t] , [\n"
                             "\t\tlv2:index 5 ;\n"
                             "\t\tlv2:symbol \"out\" ;\n"
                             "\t] ;\n"
                             "\topts:supportedOption\n"
                             "\t\tbufs:maxBlockLength .\n";
}

// JUCE's excerpt gives each scale point as a share of the port's range, which becomes minimum +
// share * (maximum - minimum): with 0 to 5, 0.4 turns into 2.0 and 1 into 5.0.
TEST (Lv2Turtle, ChoiceScalePointsBecomeThePlainValuesOfTheirItems)
{
    const juce::String turtle = "plug:note1\n"
                                "\tlv2:minimum 0 ;\n"
                                "\tlv2:maximum 5 ;\n"
                                "\tlv2:scalePoint [\n"
                                "\t\trdfs:label \"1/4\" ;\n"
                                "\t\trdf:value 0.4 ;\n"
                                "\t], [\n"
                                "\t\trdfs:label \"1/32\" ;\n"
                                "\t\trdf:value 1 ;\n"
                                "\t] .\n"
                                "plug:mode\n"
                                "\tlv2:minimum 0 ;\n"
                                "\tlv2:maximum 1\t ;\n"
                                "\tlv2:scalePoint [\n"
                                "\t\trdf:value 1.0 ;\n"
                                "\t] .\n";

    const auto plain = withPlainScalePoints (turtle);
    EXPECT_TRUE (plain.contains ("\"1/4\" ;\n\t\trdf:value 2.0 ;\n")) << plain;
    EXPECT_TRUE (plain.contains ("\"1/32\" ;\n\t\trdf:value 5.0 ;\n")) << plain;
    // The second port has a range of 0 to 1, so its value stays 1.0. Had the maximum of 5 from the
    // port before carried over, it would read 5.0. The tab after the maximum must neither upset
    // the parsing nor be lost.
    EXPECT_TRUE (plain.contains ("plug:mode\n\tlv2:minimum 0 ;\n\tlv2:maximum 1\t ;\n\tlv2:scalePoint [\n\t\trdf:value 1.0 ;\n")) << plain;
}

TEST (Lv2Turtle, TheDescriptionSaysWhatThePlugInIsAndNeeds)
{
    // The fragment first closes the port before it and leaves its own bracket open, so the closing
    // bracket already in the text ends the last added port. A fragment that closed itself would
    // leave one bracket too many.
    const auto ports = juce::String ("\t] , [\n\t\tlv2:symbol \"drywet\" ;\n");
    const auto dsp = dspAsHostsShouldReadIt (juceDsp, ports);

    EXPECT_TRUE (dsp.contains ("\ta lv2:DelayPlugin , lv2:Plugin ;\n")) << dsp;
    // An LV2 host must refuse a plug-in whose required features it lacks, so the whole required
    // list moves behind hardRTCapable in the optional one. The semicolon there becomes a comma,
    // since the list now goes on.
    EXPECT_FALSE (dsp.contains ("requiredFeature")) << dsp;
    EXPECT_TRUE (dsp.contains ("\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ,\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n")) << dsp;
    EXPECT_FALSE (dsp.contains ("foaf:mbox")) << dsp;
    EXPECT_TRUE (dsp.contains ("lv2:symbol \"in\" ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n")) << dsp;
    // The order matters here: the property joins the "out" port while its bracket is still open,
    // then the added port follows, and the list closes just before the supported options.
    EXPECT_TRUE (dsp.contains ("lv2:symbol \"out\" ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n\t] , [\n\t\tlv2:symbol \"drywet\" ;\n\t] ;\n\topts:supportedOption"))
        << dsp;

    // Text that JUCE no longer writes as this knows it fails the build instead of going unchanged.
    for (const auto* missing : { "\ta lv2:Plugin ;\n", "\t\tbufs:boundedBlockLength ;\n", "\t\tlv2:symbol \"out\" ;\n", "\topts:supportedOption" })
        EXPECT_EQ (dspAsHostsShouldReadIt (juceDsp.replace (missing, "\n"), ports), juce::String()) << "without " << missing;
}

// Only the idle interface changes lists: it goes to the front of the optional features, while
// urid:map stays required and takes over as the first entry. Text that does not require the idle
// interface gives an empty result, as there is nothing to move.
TEST (Lv2Turtle, TheEditorOffersItsIdleInterfaceWithoutRequiringIt)
{
    const juce::String ui = "\tlv2:requiredFeature\n\t\tui:idleInterface ,\n\t\turid:map ;\n\tlv2:optionalFeature\n\t\tui:resize ;\n";
    EXPECT_EQ (editorAsItIs (ui), "\tlv2:requiredFeature\n\t\turid:map ;\n\tlv2:optionalFeature\n\t\tui:idleInterface ,\n\t\tui:resize ;\n");
    EXPECT_EQ (editorAsItIs ("\tlv2:requiredFeature\n\t\turid:map ;\n"), juce::String());
}

// A preset counts as unnamed when its label is the empty string, and its block goes from the
// subject line to the blank line that ends it. The unnamed one stands between two blocks that must
// survive, so a cut that is too long or too short breaks the exact comparison. The plug-in's own
// block has no label at all and is kept.
TEST (Lv2Turtle, TheManifestOffersNoPresetWithoutAName)
{
    const juce::String plugin = "<" JucePlugin_LV2URI ">\n\ta lv2:Plugin ;\n\trdfs:seeAlso <dsp.ttl> .\n\n";
    const juce::String unnamed = "<" JucePlugin_LV2URI ":preset1>\n\ta pset:Preset ;\n\trdfs:label \"\" ;\n\tstate:state [ ] .\n\n";
    const juce::String named = "<" JucePlugin_LV2URI ":preset2>\n\ta pset:Preset ;\n\trdfs:label \"Slow\" ;\n\tstate:state [ ] .\n\n";

    EXPECT_EQ (withoutUnnamedPresets (plugin + unnamed + named), plugin + named);
}
