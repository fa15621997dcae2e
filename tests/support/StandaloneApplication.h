#pragma once

// The real standalone application under an X server, driven as a user drives it: started
// with a home folder of its own, its window found and closed as a window manager's close
// button does; for tests that move the pointer or type, an X server of the test's own and
// xdotool.
//
// Include this after the other JUCE headers: X11's macros (KeyPress, None, ...) clash with
// JUCE's names.

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include "Subprocess.h"
#include "TempFolder.h"
#include "WindowManagerAtoms.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace standalone
{
    /** What a command printed; empty when it could not be started. */
    inline juce::String run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        if (! process.start (command))
            return {};
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        return output;
    }

    inline bool installed (const char* program) { return run ({ "sh", "-c", juce::String ("command -v ") + program }).isNotEmpty(); }

    //==============================================================================
    /** An X server of the test's own (Xvfb, 1600 x 1200), so that no other test's windows or
        input come between xdotool and the application while tests run in parallel. */
    class PrivateDisplay
    {
    public:
        PrivateDisplay()
        {
            int fds[2];
            if (pipe (fds) != 0)
                return;

            SubprocessOptions options;
            options.deathSignal = SIGTERM;   // no server left behind by a test that crashed
            server = std::make_unique<Subprocess> (std::vector<std::string> { "Xvfb", "-displayfd", std::to_string (fds[1]), "-screen", "0",
                                                                              "1600x1200x24", "-nolisten", "tcp" },
                                                   options);
            close (fds[1]);

            // Xvfb writes the number of the display it took once it accepts connections.
            std::string number;
            char c;
            while (read (fds[0], &c, 1) == 1 && c != '\n')
                number += c;
            close (fds[0]);
            if (! number.empty())
            {
                displayName = ":" + number;
                atoms = std::make_unique<WindowManagerAtoms> (displayName.c_str());
            }
        }

        ~PrivateDisplay()
        {
            atoms.reset();
            server.reset();
        }

        /** The display's name, such as ":5"; empty when no server could be started. */
        const std::string& name() const { return displayName; }

        /** The test's own connection; null when no server could be started. */
        ::Display* connection() const { return atoms != nullptr ? atoms->display : nullptr; }

        /** Runs xdotool on this display; returns what it printed. */
        juce::String xdotool (const juce::StringArray& arguments) const
        {
            juce::StringArray command { "env", juce::String ("DISPLAY=") + displayName, "xdotool" };
            command.addArray (arguments);
            return run (command);
        }

    private:
        std::unique_ptr<Subprocess> server;
        std::string displayName;
        std::unique_ptr<WindowManagerAtoms> atoms;
    };

    //==============================================================================
    inline juce::String windowTitle (::Display* d, Window w)
    {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        juce::String title;
        if (XGetWindowProperty (d, w, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &count, &remaining, &data) == Success && data != nullptr)
            title = juce::String::fromUTF8 ((const char*) data, (int) count);
        if (data != nullptr)
            XFree (data);
        return title;
    }

    inline long windowProcess (::Display* d, Window w)
    {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty (d, w, XInternAtom (d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                                &type, &format, &count, &remaining, &data) == Success && data != nullptr && count == 1)
            pid = *reinterpret_cast<long*> (data);
        if (data != nullptr)
            XFree (data);
        return pid;
    }

    inline bool isViewable (::Display* d, Window w)
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (d, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    /** Ignores X errors while it lives. Another client's window can vanish between the
        query that listed it and the next request about it; Xlib's own handler would end
        the test there. */
    class IgnoredXErrors
    {
    public:
        explicit IgnoredXErrors (::Display* d) : display (d)
        {
            XSync (display, False);
            previous = XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
        }

        ~IgnoredXErrors()
        {
            XSync (display, False);
            XSetErrorHandler (previous);
        }

        IgnoredXErrors (const IgnoredXErrors&) = delete;
        IgnoredXErrors& operator= (const IgnoredXErrors&) = delete;

    private:
        ::Display* display;
        XErrorHandler previous = nullptr;
    };

    inline Window findWindowBelow (::Display* d, Window parent, const juce::String& title, long pid)
    {
        if (windowTitle (d, parent) == title && windowProcess (d, parent) == pid && isViewable (d, parent))
            return parent;

        Window root, up, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree (d, parent, &root, &up, &children, &count))
            for (unsigned int i = 0; i < count && found == 0; ++i)
                found = findWindowBelow (d, children[i], title, pid);
        if (children != nullptr)
            XFree (children);
        return found;
    }

    /** The visible window with this title that belongs to this process (other clients may
        open and close windows on the same display meanwhile); 0 when there is none. */
    inline Window findWindow (::Display* d, Window parent, const juce::String& title, long pid)
    {
        const IgnoredXErrors ignored (d);
        return findWindowBelow (d, parent, title, pid);
    }

    /** Sends a window a client message. The window may be gone already (the application
        quitting): that error is ignored, where Xlib's own handler would end the test. */
    inline void sendMessage (::Display* d, Window w, const char* type, long data = 0)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom (d, type, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = data;

        const IgnoredXErrors ignored (d);
        XSendEvent (d, w, False, NoEventMask, &event);
    }

    /** Asks a window to close, as a window manager's close button does. */
    inline void sendDeleteWindow (::Display* d, Window w)
    {
        sendMessage (d, w, "WM_PROTOCOLS", (long) XInternAtom (d, "WM_DELETE_WINDOW", False));
    }

    /** Sends a window a message that does nothing.

        JUCE reads X events only when its connection becomes readable. Events that Xlib has
        already taken into its own queue while it waited for the reply to some request stay
        there until the next event arrives: for a user, the next move of the mouse. A test
        that sends input and then only watches sends this instead, so that the window
        handles what was sent before it. */
    inline void wake (::Display* d, Window w) { sendMessage (d, w, "TESSARON_TEST_WAKE"); }

    //==============================================================================
    /** The application, started with its own home folder so its settings file is the test's,
        on the display named (on $DISPLAY when the name is empty). */
    class Application
    {
    public:
        /** `errorOutput`, when given, receives what the application prints to stderr. */
        explicit Application (const juce::File& home, const std::string& display = {}, const juce::File& errorOutput = {})
            : process ({ TESSARON_STANDALONE_PATH }, options (home, display, errorOutput))
        {
        }

        /** The visible main window, 0 when none appeared within 30 s. */
        Window waitForWindow (::Display* d) const
        {
            for (int i = 0; i < 300; ++i)
            {
                if (const auto w = findWindow (d, DefaultRootWindow (d), "Tessaron", (long) process.processId()))
                    return w;
                juce::Thread::sleep (100);
            }
            return 0;
        }

        /** Closes the window as a window manager's close button does and waits for the
            process to end; fails with the exit status, or with what the threads were doing
            when it was still running 30 s after the request. */
        ::testing::AssertionResult quit (::Display* d, Window w)
        {
            sendDeleteWindow (d, w);
            for (int i = 0; i < 300; ++i)
            {
                if (const auto ending = process.wait (0))
                {
                    if (ending->status() == 0)
                        return ::testing::AssertionSuccess();
                    return ::testing::AssertionFailure() << "exit status " << ending->status();
                }
                wake (d, w);
                juce::Thread::sleep (100);
            }
            return ::testing::AssertionFailure() << "still running 30 s after the close request; its threads:\n" << threads();
        }

    private:
        /** What the running process's threads are doing, when gdb is there to ask. */
        std::string threads() const
        {
            const auto text = run ({ "gdb", "-p", juce::String (process.processId()), "-batch", "-ex", "thread apply all bt" });
            return text.isEmpty() ? "(gdb could not be started)" : text.getLastCharacters (20000).toStdString();
        }

        static SubprocessOptions options (const juce::File& home, const std::string& display, const juce::File& errorOutput)
        {
            SubprocessOptions o;
            o.environment.push_back ("HOME=" + home.getFullPathName().toStdString());
            if (! display.empty())
                o.environment.push_back ("DISPLAY=" + display);
            if (errorOutput != juce::File())
            {
                o.outputFile = errorOutput.getFullPathName().toStdString();
                o.errorOnly = true;
            }
            return o;
        }

        // A test that ends abnormally takes the application with it; left running, it would
        // hold the test's output open and the test runner would wait for it.
        Subprocess process;
    };

    inline juce::File settingsFile (const juce::File& home) { return home.getChildFile (".config/Tessaron.settings"); }

    /** The plug-in state the application saved in its settings file. */
    inline juce::MemoryBlock savedState (const juce::File& home)
    {
        juce::PropertiesFile settings (settingsFile (home), {});
        juce::MemoryBlock block;
        block.fromBase64Encoding (settings.getValue ("filterState"));
        return block;
    }

    //==============================================================================
    /** The editor inside the main window on a private display, in its design coordinates
        (1180 x 862): where they are on the screen, the pointer moved there, what shows there. */
    struct EditorOnScreen
    {
        static constexpr int width = 1180, height = 862;

        EditorOnScreen (const PrivateDisplay& d, Window w) : display (d), window (w)
        {
            Window root, child;
            int x = 0, y = 0;
            unsigned int windowWidth = 0, windowHeight = 0, border = 0, depth = 0;
            XGetGeometry (d.connection(), w, &root, &x, &y, &windowWidth, &windowHeight, &border, &depth);
            XTranslateCoordinates (d.connection(), w, root, 0, 0, &x, &y, &child);
            // The window frames the editor with an even border and the title bar on top.
            const int frame = ((int) windowWidth - width) / 2;
            inWindow = { frame, (int) windowHeight - frame - height };
            onScreen = juce::Point<int> (x, y) + inWindow;
        }

        juce::Point<int> screen (juce::Point<float> design) const { return onScreen + design.roundToInt(); }

        /** Runs xdotool on the display, then wakes the window for what it sent. */
        void input (const juce::StringArray& xdotoolArguments) const
        {
            display.xdotool (xdotoolArguments);
            wake (display.connection(), window);
        }

        void moveTo (juce::Point<float> design) const
        {
            const auto p = screen (design);
            input ({ "mousemove", juce::String (p.x), juce::String (p.y) });
        }

        void click (juce::Point<float> design, int button = 1) const
        {
            moveTo (design);
            input ({ "click", juce::String (button) });
            juce::Thread::sleep (300);
        }

        /** Presses at `from`, moves there in small steps as a hand does, releases at `to`. */
        void dragLine (juce::Point<float> from, juce::Point<float> to) const
        {
            moveTo (from);
            input ({ "mousedown", "1" });
            for (int i = 1; i <= 20; ++i)
            {
                juce::Thread::sleep (25);
                moveTo (from + (to - from) * (float) i / 20.0f);
            }
            juce::Thread::sleep (100);
            input ({ "mouseup", "1" });
            juce::Thread::sleep (300);
        }

        /** What the editor shows, in design coordinates. It wakes the window, too, so that
            the input sent before shows in the next picture at the latest. */
        juce::Image capture() const
        {
            wake (display.connection(), window);
            juce::Image image (juce::Image::RGB, width, height, true);
            if (auto* x = XGetImage (display.connection(), window, inWindow.x, inWindow.y, width, height, AllPlanes, ZPixmap))
            {
                for (int py = 0; py < height; ++py)
                    for (int px = 0; px < width; ++px)
                    {
                        const auto pixel = XGetPixel (x, px, py);
                        image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xFF), (juce::uint8) ((pixel >> 8) & 0xFF),
                                                                (juce::uint8) (pixel & 0xFF)));
                    }
                XDestroyImage (x);
            }
            return image;
        }

        const PrivateDisplay& display;
        Window window;
        juce::Point<int> inWindow, onScreen;
    };

    //==============================================================================
    /** A test of the application on a private display, with a fresh home folder. */
    class PrivateDisplayTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! installed ("Xvfb") || ! installed ("xdotool"))
                GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps.sh installs both)";

            server = std::make_unique<PrivateDisplay>();
            ASSERT_NE (server->connection(), nullptr) << "Xvfb did not start";

            ASSERT_TRUE (home.isDirectory());
        }

        void TearDown() override
        {
            server.reset();
        }

        std::unique_ptr<PrivateDisplay> server;
        const TempFolder homeFolder;
        const juce::File& home = homeFolder.dir;
    };
}
