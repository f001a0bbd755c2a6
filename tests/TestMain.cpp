#include "TestHelpers.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // No test may reach the real user's folders; those that need a HOME of their own make one.
    olva::test::ScopedTemporaryHome home;

    // The parameter tree and the editor need JUCE's message thread: the test thread is it.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
