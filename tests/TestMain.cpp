#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// After the JUCE headers: X11's macros (KeyPress, None, ...) clash with JUCE's names.
#include "WindowManagerAtoms.h"

namespace
{
    /** The editor tests share one virtual display with the other test processes. JUCE
        asks the X server about the focused window and its parents, which can be another
        process's window that closes just then. JUCE's standalone applications ignore X
        errors, but a test process keeps Xlib's own handler, which ends it. This one lets
        that error pass and leaves every other one to Xlib. */
    XErrorHandler xlibErrorHandler = nullptr;

    int ignoreVanishedWindows (::Display* display, XErrorEvent* event)
    {
        return event->error_code == BadWindow ? 0 : xlibErrorHandler (display, event);
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Both before JUCE opens its own connection to the display.
    const WindowManagerAtoms windowManagerAtoms;
    xlibErrorHandler = XSetErrorHandler (ignoreVanishedWindows);

    const juce::ScopedJuceInitialiser_GUI juce;   // message manager for parameter notifications
    return RUN_ALL_TESTS();
}
