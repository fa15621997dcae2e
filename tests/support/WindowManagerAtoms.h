#pragma once

// Include this after the JUCE headers: X11's macros (KeyPress, None, ...) clash with JUCE's names.
#include <X11/Xlib.h>

/**
    A connection to an X display on which the window-manager atoms exist.

    Without a window manager these atoms may not exist when JUCE first looks them up; it
    then hands atom 0 to the X server when a window or dialog opens, and announces no
    WM_DELETE_WINDOW. Create them before JUCE opens its display, as a window manager
    would, and keep the connection open so the server does not reset and forget them.
*/
class WindowManagerAtoms
{
public:
    /** Connects to `displayName`, or to $DISPLAY when it is null; `display` is null when that fails. */
    explicit WindowManagerAtoms (const char* displayName = nullptr) : display (XOpenDisplay (displayName))
    {
        if (display == nullptr)
            return;
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
            XInternAtom (display, name, False);
        XSync (display, False);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

    ::Display* const display;
};
