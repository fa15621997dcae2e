// Draws a mapping with the mouse in the real standalone application, as a user
// would: the mapping page opened, a line dragged from a piano key to a step, the
// application quit and started again. The key must play the new step afterwards.

#include "AudioAnalysis.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <functional>
#include <string>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    /** An X server of the test's own, so that no other test's windows or mouse moves
        come between the pointer and the application while tests run in parallel. */
    class PrivateDisplay
    {
    public:
        PrivateDisplay()
        {
            int fds[2];
            if (pipe (fds) != 0)
                return;

            pid = fork();
            if (pid == 0)
            {
                close (fds[0]);
                const auto fd = std::to_string (fds[1]);
                execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", (char*) nullptr);
                _exit (127);
            }
            close (fds[1]);

            // Xvfb writes the number of the display it took once it accepts connections.
            std::string number;
            char c;
            while (read (fds[0], &c, 1) == 1 && c != '\n')
                number += c;
            close (fds[0]);
            if (! number.empty())
                name = ":" + number;
        }

        ~PrivateDisplay()
        {
            if (pid > 0)
            {
                kill (pid, SIGTERM);
                waitpid (pid, nullptr, 0);
            }
        }

        std::string name;   ///< empty when no server could be started

    private:
        pid_t pid = -1;
    };

    /** The display the application and xdotool work on. */
    std::string displayName;

    juce::String run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        if (! process.start (command))
            return {};
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        return output;
    }

    bool installed (const char* program) { return run ({ "sh", "-c", juce::String ("command -v ") + program }).isNotEmpty(); }

    juce::String xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "env", juce::String ("DISPLAY=") + displayName, "xdotool" };
        command.addArray (arguments);
        return run (command);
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
                setenv ("DISPLAY", displayName.c_str(), 1);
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
                const auto found = xdotool ({ "search", "--onlyvisible", "--pid", juce::String (pid), "--name", "^Tessaron$" });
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

        void click (juce::Point<float> design, int button = 1) const
        {
            moveTo (design);
            xdotool ({ "click", juce::String (button) });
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

    /** Writes a picture of the page into the snapshots folder beside the test program. */
    bool saveSnapshot (const juce::Image& image, const char* name)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("snapshots");
        folder.createDirectory();
        const auto file = folder.getChildFile (name);
        file.deleteFile();   // a file stream appends to what is there
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

class MappingPageStandalone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! installed ("Xvfb") || ! installed ("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps.sh installs both)";

        server = std::make_unique<PrivateDisplay>();
        ASSERT_FALSE (server->name.empty()) << "Xvfb did not start";
        displayName = server->name;
        display = XOpenDisplay (displayName.c_str());
        ASSERT_NE (display, nullptr);
        // Without a window manager these atoms may not exist yet, and JUCE only
        // announces WM_DELETE_WINDOW when they do: create them as a window manager would.
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        XSync (display, False);

        home = juce::File::createTempFile ("tessaron-home");
        ASSERT_TRUE (home.createDirectory());
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
        if (home != juce::File())
            home.deleteRecursively();
        server.reset();
    }

    /** Starts the application, opens the mapping page, does what the user does there,
        keeps a picture of the window and quits the way a window manager's close button does. */
    void useMappingPage (const std::function<void (const EditorOnScreen&)>& whatTheUserDoes, const char* snapshotName)
    {
        Application app (home);
        const auto window = app.waitForWindow();
        ASSERT_NE (window, 0u) << "no window titled Tessaron appeared";
        juce::Thread::sleep (800);   // let it settle, as a user would

        const EditorOnScreen editor (display, window);
        editor.click (mappingPageButton);
        whatTheUserDoes (editor);
        saveSnapshot (editor.capture(), snapshotName);

        sendDeleteWindow (display, window);
        ASSERT_EQ (app.waitForExit(), 0);
    }

    std::unique_ptr<PrivateDisplay> server;
    ::Display* display = nullptr;
    juce::File home;
};

TEST_F (MappingPageStandalone, LineDrawnWithTheMouseSurvivesARestart)
{
    const int d4 = 62, whiteKeysBeforeD4 = 8, newStep = 9;

    const auto expectMapped = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        mt::Tuning tuning;
        savedProcessor (home)->buildTuning (tuning, false);
        EXPECT_EQ (tuning.layout, mt::keyMapLayout) << "drawing a line switches to the own key map";
        EXPECT_EQ (tuning.stepForNote (d4), newStep) << "D4 plays the step the line was drawn to";
        EXPECT_EQ (tuning.stepForNote (d4 - 1), 1);
        EXPECT_EQ (tuning.stepForNote (d4 + 1), 3) << "every other key plays as before";
        EXPECT_EQ (tuning.keyMap[d4 + 2], mt::mutedKey) << "E4 muted from its context menu";
    };

    useMappingPage ([&] (const EditorOnScreen& editor)
                    {
                        editor.dragLine (whiteKey (whiteKeysBeforeD4), stepCell (newStep));
                        // The context menu of E4: its first item mutes the key.
                        editor.click (whiteKey (whiteKeysBeforeD4 + 1), 3);
                        xdotool ({ "key", "Down", "Return" });
                        juce::Thread::sleep (300);
                    },
                    "mapping-standalone-drawn.png");
    expectMapped ("saved on quit");

    useMappingPage ([] (const EditorOnScreen&) {}, "mapping-standalone-restarted.png");
    expectMapped ("saved again after a restart");

    // And it sounds: D4 now plays step 9 of 12-TET on C4, which is A4.
    ProcessorHarness harness;
    juce::MemoryBlock state;
    savedProcessor (home)->getStateInformation (state);
    harness.processor.setStateInformation (state.getData(), (int) state.getSize());
    harness.setPureSine();
    harness.render (0.5, ProcessorHarness::noteOn (d4));
    const double hz = analysis::frequencyByZeroCrossings (harness.channel (0), harness.samplesFor (0.1), harness.samplesFor (0.5), harness.rate);
    EXPECT_NEAR (analysis::centsBetween (hz, 440.0), 0.0, 1.0) << hz << " Hz";
}
