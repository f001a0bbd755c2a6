#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace olva;

namespace
{
/** On a bare X server (Xvfb, with no window manager) the window-manager atoms do not
    exist yet, and JUCE's popup menus then set a property named by atom 0, which the
    server refuses fatally. Interning the atoms first, on a connection that stays
    open, gives the tests the display a desktop session would. */
struct WindowManagerAtoms
{
    Display* display = XOpenDisplay (nullptr);

    WindowManagerAtoms()
    {
        if (display == nullptr)
            return;

        for (auto* name : { "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                            "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR", "WM_PROTOCOLS",
                            "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
            XInternAtom (display, name, False);

        XFlush (display);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    WindowManagerAtoms atoms;

    // No test may reach the real user's folders; those that need a HOME of their own make one.
    olva::test::ScopedTemporaryHome home;

    // The parameter tree and the editor need JUCE's message thread: the test thread is it.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
