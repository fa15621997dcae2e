// Plays the step keyboard of the real standalone application as a user does: a click
// gives it the focus and plays a key, letter keys typed on the computer keyboard play
// the first sixteen keys. What the processor's keyboard state holds shows in the window:
// the sounding keys turn sun yellow and the tuning wheel marks their degrees.

#include "PluginProcessor.h"
#include "editor/Marzel.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    /** An X server of the test's own, so that no other test's windows or input come
        between xdotool and the application while tests run in parallel. */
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

    class Application
    {
    public:
        Application (const juce::File& home, const std::string& displayName) : display (displayName)
        {
            pid = fork();
            if (pid == 0)
            {
                setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
                setenv ("DISPLAY", display.c_str(), 1);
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

        juce::String xdotool (const juce::StringArray& arguments) const
        {
            juce::StringArray command { "env", juce::String ("DISPLAY=") + display, "xdotool" };
            command.addArray (arguments);
            return run (command);
        }

        /** The visible main window, 0 when none appeared within 30 s. */
        Window waitForWindow() const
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
        std::string display;
        pid_t pid = -1;
        bool exited = false;
    };

    /** The editor inside the main window, in its design coordinates. */
    struct EditorOnScreen
    {
        EditorOnScreen (::Display* d, Window w, const Application& a) : display (d), window (w), app (a)
        {
            Window root, child;
            int x = 0, y = 0;
            unsigned int width = 0, height = 0, border = 0, depth = 0;
            XGetGeometry (d, w, &root, &x, &y, &width, &height, &border, &depth);
            XTranslateCoordinates (d, w, root, 0, 0, &x, &y, &child);
            size = { (int) width, (int) height };
            // The window frames the editor (1180 x 862) with an even border and the title bar on top.
            const int frame = ((int) width - 1180) / 2;
            inWindow = { frame, (int) height - frame - 862 };
            onScreen = juce::Point<int> (x, y) + inWindow;
        }

        void moveTo (juce::Point<float> design) const
        {
            const auto p = onScreen + design.roundToInt();
            app.xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) });
        }

        /** What the window shows, in design coordinates. */
        juce::Image capture() const
        {
            juce::Image image (juce::Image::RGB, 1180, 862, true);
            if (auto* x = XGetImage (display, window, inWindow.x, inWindow.y, 1180, 862, AllPlanes, ZPixmap))
            {
                for (int py = 0; py < 862; ++py)
                    for (int px = 0; px < 1180; ++px)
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
        const Application& app;
        juce::Point<int> size, inWindow, onScreen;
    };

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

    void save (const juce::Image& image, const char* name)
    {
        auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("snapshots");
        folder.createDirectory();
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        if (auto stream = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *stream);
    }

    // Design coordinates of a fresh application (12 equal steps on C4): the step keyboard
    // at (22, 756, 1136, 88) with its key area 1072 wide after the 26-unit arrow and a
    // 6-unit gap, 13 keys; the tuning wheel at (20, 188, 238, 206), radius 89.
    constexpr float keyWidth = 1072.0f / 13.0f;
    juce::Point<float> keyCentre (int i) { return { 22 + 32 + (i + 0.5f) * keyWidth, 756 + 60 }; }
    juce::Point<int> keyFill (int i) { return { juce::roundToInt (22 + 32 + i * keyWidth + 6), 756 + 30 }; }
    juce::Point<int> wheelDot (int degree)
    {
        const double theta = degree / 12.0 * juce::MathConstants<double>::twoPi;
        return { juce::roundToInt (20 + 119 + 89 * std::sin (theta)), juce::roundToInt (188 + 103 - 89 * std::cos (theta)) };
    }

    bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getFloatRed() - b.getFloatRed()) + std::abs (a.getFloatGreen() - b.getFloatGreen())
             + std::abs (a.getFloatBlue() - b.getFloatBlue()) < 0.12f;
    }

    /** Which of the 13 keys are drawn sounding, as a string of 0 and 1. */
    std::string soundingKeys (const juce::Image& image)
    {
        std::string keys;
        for (int i = 0; i < 13; ++i)
            keys += near (image.getPixelAt (keyFill (i).x, keyFill (i).y), marzel::sun) ? '1' : '0';
        return keys;
    }

    bool wheelMarks (const juce::Image& image, int degree)
    {
        return near (image.getPixelAt (wheelDot (degree).x, wheelDot (degree).y), marzel::red);
    }

    /** Waits until the keys show `expected` (the editor repaints at 30 Hz), at most 3 s. */
    juce::Image waitForKeys (const EditorOnScreen& editor, const std::string& expected)
    {
        auto image = editor.capture();
        for (int i = 0; i < 30 && soundingKeys (image) != expected; ++i)
        {
            juce::Thread::sleep (100);
            image = editor.capture();
        }
        return image;
    }
}

class StepKeyboardStandalone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! installed ("Xvfb") || ! installed ("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps.sh installs both)";

        server = std::make_unique<PrivateDisplay>();
        ASSERT_FALSE (server->name.empty()) << "Xvfb did not start";
        display = XOpenDisplay (server->name.c_str());
        ASSERT_NE (display, nullptr);
        // Without a window manager these atoms may not exist yet: create them as one would.
        for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE" })
            XInternAtom (display, name, False);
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

    std::unique_ptr<PrivateDisplay> server;
    ::Display* display = nullptr;
    juce::File home;
};

TEST_F (StepKeyboardStandalone, MouseAndLetterKeysPlayTheProcessor)
{
    Application app (home, server->name);
    const auto window = app.waitForWindow();
    ASSERT_NE (window, 0u) << "no window titled Tessaron appeared";
    juce::Thread::sleep (800);   // let it settle, as a user would

    const EditorOnScreen editor (display, window, app);
    ASSERT_EQ (soundingKeys (editor.capture()), "0000000000000") << "nothing sounds at start";

    // The mouse held on key 4 (E4): a click gives the keyboard the focus and plays the key.
    editor.moveTo (keyCentre (4));
    app.xdotool ({ "mousedown", "1" });
    auto image = waitForKeys (editor, "0000100000000");
    save (image, "standalone-step-keyboard-mouse.png");
    EXPECT_EQ (soundingKeys (image), "0000100000000");
    EXPECT_TRUE (wheelMarks (image, 4)) << "the wheel marks the sounding degree";

    // Dragging to the next key glides there.
    editor.moveTo (keyCentre (5));
    EXPECT_EQ (soundingKeys (waitForKeys (editor, "0000010000000")), "0000010000000");
    app.xdotool ({ "mouseup", "1" });
    image = waitForKeys (editor, "0000000000000");
    EXPECT_EQ (soundingKeys (image), "0000000000000") << "released with the button";
    EXPECT_FALSE (wheelMarks (image, 5)) << "and the wheel follows";

    // Letter keys while the keyboard has the focus: A plays key 0, G key 7, K key 12.
    app.xdotool ({ "keydown", "a" });
    app.xdotool ({ "keydown", "g" });
    app.xdotool ({ "keydown", "k" });
    image = waitForKeys (editor, "1000000100001");
    save (image, "standalone-step-keyboard-letters.png");
    EXPECT_EQ (soundingKeys (image), "1000000100001");
    EXPECT_TRUE (wheelMarks (image, 0));
    EXPECT_TRUE (wheelMarks (image, 7));

    app.xdotool ({ "keyup", "g" });
    EXPECT_EQ (soundingKeys (waitForKeys (editor, "1000000000001")), "1000000000001") << "each letter releases its own key";
    app.xdotool ({ "keyup", "a" });
    app.xdotool ({ "keyup", "k" });
    EXPECT_EQ (soundingKeys (waitForKeys (editor, "0000000000000")), "0000000000000");

    // A letter that plays nothing leaves the keys alone.
    app.xdotool ({ "key", "q" });
    juce::Thread::sleep (200);
    EXPECT_EQ (soundingKeys (editor.capture()), "0000000000000");

    sendDeleteWindow (display, window);
    EXPECT_EQ (app.waitForExit(), 0);
}
