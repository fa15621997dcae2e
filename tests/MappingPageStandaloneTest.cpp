// Draws a mapping with the mouse in the real standalone application, as a user
// would: the mapping page opened, a line dragged from a piano key to a step, the
// application quit and started again. The key must play the new step afterwards.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    juce::String run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        if (! process.start (command))
            return {};
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        return output;
    }

    bool haveXdotool() { return juce::File ("/usr/bin/xdotool").existsAsFile() || run ({ "sh", "-c", "command -v xdotool" }).isNotEmpty(); }

    void xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        run (command);
    }

    /** The application, started with its own home folder so its settings file is ours. */
    class Application
    {
    public:
        explicit Application (const juce::File& home)
        {
            pid = fork();
            if (pid == 0)
            {
                setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
                execl (TESSARON_STANDALONE_PATH, TESSARON_STANDALONE_PATH, (char*) nullptr);
                _exit (127);
            }
        }

        ~Application()
        {
            if (pid > 0 && ! exited)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }

        /** The visible main window, 0 when none appeared within 30 s. */
        Window waitForWindow()
        {
            for (int i = 0; i < 300; ++i)
            {
                const auto found = run ({ "xdotool", "search", "--onlyvisible", "--pid", juce::String (pid), "--name", "^Tessaron$" });
                if (const auto id = found.upToFirstOccurrenceOf ("\n", false, false).trim(); id.isNotEmpty())
                    return (Window) id.getLargeIntValue();
                juce::Thread::sleep (100);
            }
            return 0;
        }

        /** Exit status, or -1 when the process did not end within 30 s. */
        int waitForExit()
        {
            for (int i = 0; i < 300; ++i)
            {
                int status = 0;
                if (waitpid (pid, &status, WNOHANG) == pid)
                {
                    exited = true;
                    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
                }
                juce::Thread::sleep (100);
            }
            return -1;
        }

    private:
        pid_t pid = -1;
        bool exited = false;
    };

    /** The editor inside the main window: where its design coordinates are on the screen. */
    struct EditorOnScreen
    {
        EditorOnScreen (::Display* d, Window w) : display (d), window (w)
        {
            Window root, child;
            int x = 0, y = 0;
            unsigned int width = 0, height = 0, border = 0, depth = 0;
            XGetGeometry (d, w, &root, &x, &y, &width, &height, &border, &depth);
            XTranslateCoordinates (d, w, root, 0, 0, &x, &y, &child);
            size = { (int) width, (int) height };
            // The window frames the editor (1180 x 862) with an even border and the title bar on top.
            const int frame = ((int) width - 1180) / 2;
            origin = { x + frame, y + (int) height - frame - 862 };
        }

        juce::Point<int> screen (juce::Point<float> design) const { return origin + design.roundToInt(); }

        void moveTo (juce::Point<float> design) const
        {
            const auto p = screen (design);
            xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) });
        }

        void click (juce::Point<float> design) const
        {
            moveTo (design);
            xdotool ({ "click", "1" });
            juce::Thread::sleep (300);
        }

        /** Presses at `from`, moves there in small steps as a hand does, releases at `to`. */
        void dragLine (juce::Point<float> from, juce::Point<float> to) const
        {
            moveTo (from);
            xdotool ({ "mousedown", "1" });
            for (int i = 1; i <= 20; ++i)
            {
                juce::Thread::sleep (25);
                moveTo (from + (to - from) * (float) i / 20.0f);
            }
            juce::Thread::sleep (100);
            xdotool ({ "mouseup", "1" });
            juce::Thread::sleep (300);
        }

        /** What the window shows, as an image. */
        juce::Image capture() const
        {
            juce::Image image (juce::Image::RGB, size.x, size.y, true);
            if (auto* x = XGetImage (display, window, 0, 0, (unsigned) size.x, (unsigned) size.y, AllPlanes, ZPixmap))
            {
                for (int py = 0; py < size.y; ++py)
                    for (int px = 0; px < size.x; ++px)
                    {
                        const auto pixel = XGetPixel (x, px, py);
                        image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xFF), (juce::uint8) ((pixel >> 8) & 0xFF),
                                                                (juce::uint8) (pixel & 0xFF)));
                    }
                XDestroyImage (x);
            }
            return image;
        }

        ::Display* display;
        Window window;
        juce::Point<int> origin, size;
    };

    /** Asks a window to close, as a window manager's close button does. */
    void sendDeleteWindow (::Display* d, Window w)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (d, w, False, NoEventMask, &event);
        XFlush (d);
    }

    juce::File settingsFile (const juce::File& home) { return home.getChildFile (".config/Tessaron.settings"); }

    /** The state the application saved, restored into a fresh processor. */
    std::unique_ptr<TessaronProcessor> savedProcessor (const juce::File& home)
    {
        juce::PropertiesFile settings (settingsFile (home), {});
        juce::MemoryBlock block;
        block.fromBase64Encoding (settings.getValue ("filterState"));
        auto processor = std::make_unique<TessaronProcessor>();
        processor->setStateInformation (block.getData(), (int) block.getSize());
        return processor;
    }

    // Design coordinates of the editor: the page button, and the mapping panel at (26, 188)
    // with its keyboard (34, 484, 666, 150) showing keys 48..84 and its strip (34, 80, 666, 92)
    // showing steps -13..25, as they are for a fresh application.
    const juce::Point<float> mappingPageButton { 249, 133 };
    const juce::Point<float> panelOrigin { 26, 188 };

    juce::Point<float> whiteKey (int whiteKeysBefore) { return panelOrigin + juce::Point<float> (34 + (whiteKeysBefore + 0.5f) * 666.0f / 22, 484 + 130); }
    juce::Point<float> stepCell (int step) { return panelOrigin + juce::Point<float> (34 + (step + 13 + 0.5f) * 666.0f / 39, 80 + 46); }

    juce::File snapshotFolder()
    {
        auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("snapshots");
        folder.createDirectory();
        return folder;
    }
}

TEST (MappingPageStandalone, LineDrawnWithTheMouseSurvivesARestart)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display (run the suite through xvfb-run)";
    if (! haveXdotool())
    {
        XCloseDisplay (display);
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    }
    XInternAtom (display, "WM_PROTOCOLS", False);
    XInternAtom (display, "WM_DELETE_WINDOW", False);
    XSync (display, False);

    auto home = juce::File::createTempFile ("tessaron-home");
    ASSERT_TRUE (home.createDirectory());

    const int d4 = 62, d4WhiteKeysBefore = 8, newStep = 9;

    {
        Application app (home);
        const auto window = app.waitForWindow();
        ASSERT_NE (window, 0u) << "no window titled Tessaron appeared";
        juce::Thread::sleep (800);
        const EditorOnScreen editor (display, window);

        editor.click (mappingPageButton);
        editor.dragLine (whiteKey (d4WhiteKeysBefore), stepCell (newStep));
        juce::PNGImageFormat().writeImageToStream (editor.capture(), *snapshotFolder().getChildFile ("mapping-standalone-drawn.png").createOutputStream());

        sendDeleteWindow (display, window);
        ASSERT_EQ (app.waitForExit(), 0);
    }

    const auto expectMapped = [&] (TessaronProcessor& p, const char* when)
    {
        SCOPED_TRACE (when);
        mt::Tuning tuning;
        p.buildTuning (tuning, false);
        EXPECT_EQ (tuning.layout, mt::keyMapLayout) << "drawing a line switches to the own key map";
        EXPECT_EQ (tuning.stepForNote (d4), newStep) << "D4 plays the step the line was drawn to";
        EXPECT_EQ (tuning.stepForNote (d4 - 1), 1);
        EXPECT_EQ (tuning.stepForNote (d4 + 1), 3) << "every other key plays as before";
    };
    expectMapped (*savedProcessor (home), "saved on quit");

    {
        Application app (home);
        const auto window = app.waitForWindow();
        ASSERT_NE (window, 0u);
        juce::Thread::sleep (800);
        const EditorOnScreen editor (display, window);
        editor.click (mappingPageButton);
        juce::Thread::sleep (300);
        juce::PNGImageFormat().writeImageToStream (editor.capture(), *snapshotFolder().getChildFile ("mapping-standalone-restarted.png").createOutputStream());
        sendDeleteWindow (display, window);
        ASSERT_EQ (app.waitForExit(), 0);
    }
    expectMapped (*savedProcessor (home), "after the restart");

    home.deleteRecursively();
    XCloseDisplay (display);
}
