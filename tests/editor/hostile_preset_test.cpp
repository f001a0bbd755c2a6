// Hostile state blocks through the window's doors: the preset selector and the Load command.

#include "EditorTestAccess.h"
#include "HostileStates.h"

using namespace olva;
using namespace olva::test;

// A hostile block must end the same way through both doors: kept and finite, with its file
// recorded as the current preset.
TEST_F (HostileStateFixture, FromThePresetSelectorAndTheLoadCommand)
{
    for (const bool throughSelector : { true, false })
    {
        for (const auto& block : blocks)
        {
            SCOPED_TRACE (juce::String (throughSelector ? "selector: " : "Load: ") + block.name);
            // GoogleTest has already called this once; calling it again gives each block and door
            // a new set-up.
            SetUp();
            // Written before the editor is built, so the selector can list it under id 1.
            const auto file = writePresetFile (block);
            OlvaAudioProcessorEditor editor (processor);

            if (throughSelector)
                EditorTestAccess { editor }.presetBar().selector.setSelectedId (1, juce::sendNotificationSync);
            else
                EditorTestAccess { editor }.presetBar().loadChosenFile (file);

            expectKeptAndFinite (block);
            EXPECT_EQ (processor.presets.currentPath(), file.getFullPathName());
        }
    }
}
