// Starts the real standalone application under the test's X display, finds its
// window, closes it the way a window manager does, and checks what it saved.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    /** The X display the tests run on, or nullptr when there is none. */
    struct XConnection
    {
        XConnection() : display (XOpenDisplay (nullptr)) {}
        ~XConnection() { if (display != nullptr) XCloseDisplay (display); }
        ::Display* display;
    };

    juce::String windowTitle (::Display* d, Window w)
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

    long windowProcess (::Display* d, Window w)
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

    /** The window with this title that belongs to this process (other tests may run beside us). */
    Window findWindow (::Display* d, Window parent, const juce::String& title, long pid)
    {
        if (windowTitle (d, parent) == title && windowProcess (d, parent) == pid)
            return parent;

        Window root, up, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree (d, parent, &root, &up, &children, &count))
            for (unsigned int i = 0; i < count && found == 0; ++i)
                found = findWindow (d, children[i], title, pid);
        if (children != nullptr)
            XFree (children);
        return found;
    }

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

        /** Waits for the main window; 0 if it did not appear. */
        Window waitForWindow (::Display* d, const juce::String& title)
        {
            for (int i = 0; i < 300; ++i)
            {
                if (auto w = findWindow (d, DefaultRootWindow (d), title, (long) pid))
                    return w;
                juce::Thread::sleep (100);
            }
            return 0;
        }

        /** Waits for the process to end; returns its exit status, or -1 when it did not end. */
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

        /** What the running process's threads are doing, when gdb is there to ask. */
        std::string threads() const
        {
            juce::ChildProcess gdb;
            if (! gdb.start (juce::StringArray { "gdb", "-p", juce::String (pid), "-batch", "-ex", "thread apply all bt" }))
                return "(gdb could not be started)";
            const auto text = gdb.readAllProcessOutput();
            return text.getLastCharacters (20000).toStdString();
        }

    private:
        pid_t pid = -1;
        bool exited = false;
    };

    juce::File settingsFile (const juce::File& home) { return home.getChildFile (".config/Tessaron.settings"); }

    juce::MemoryBlock savedState (const juce::File& home)
    {
        juce::PropertiesFile settings (settingsFile (home), {});
        juce::MemoryBlock block;
        block.fromBase64Encoding (settings.getValue ("filterState"));
        return block;
    }

    /** Runs the application once: window up, close it, clean exit. */
    void runOnce (::Display* d, const juce::File& home)
    {
        Application app (home);
        const auto window = app.waitForWindow (d, "Tessaron");
        ASSERT_NE (window, 0u) << "no window titled Tessaron appeared";
        juce::Thread::sleep (500);   // let it settle, as a user would
        sendDeleteWindow (d, window);
        const int status = app.waitForExit();
        EXPECT_EQ (status, 0) << (status == -1 ? "still running 30 s after the close request; its threads:\n" + app.threads()
                                               : std::string());
    }
}

class Standalone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (display.display == nullptr)
            GTEST_SKIP() << "no X display (run the suite through xvfb-run)";
        // Without a window manager these atoms may not exist yet, and JUCE only
        // announces WM_DELETE_WINDOW when they do: create them as a window manager would.
        XInternAtom (display.display, "WM_PROTOCOLS", False);
        XInternAtom (display.display, "WM_DELETE_WINDOW", False);
        XSync (display.display, False);

        home = juce::File::createTempFile ("tessaron-home");
        ASSERT_TRUE (home.createDirectory());
    }

    void TearDown() override { home.deleteRecursively(); }

    XConnection display;
    juce::File home;
};

TEST_F (Standalone, OpensItsWindowAndQuitsCleanly)
{
    runOnce (display.display, home);
    EXPECT_TRUE (settingsFile (home).existsAsFile()) << "the shell saves its settings on quit";

    TessaronProcessor fresh;
    juce::MemoryBlock expected;
    fresh.getStateInformation (expected);
    EXPECT_EQ (savedState (home), expected) << "an untouched application saves the initial state";
}

TEST_F (Standalone, StateSurvivesARestart)
{
    // The state a user made: parameters, a Scala scale, an edited scale and a key map.
    TessaronProcessor made;
    made.setCurrentProgram (11);
    made.setPlainValueNotifyingHost ("cutoff", 1234);
    ASSERT_TRUE (made.loadScala ("Quarter tones\n3\n150.0\n3/2\n2/1\n", "quarter").isEmpty());
    made.setPlainValueNotifyingHost ("system", 4);
    made.editDegree (2, 205.25);
    made.setKeyMapEntry (61, mt::mutedKey);
    made.setKeyMapEntry (62, -7);
    juce::MemoryBlock state;
    made.getStateInformation (state);

    {
        juce::PropertiesFile settings (settingsFile (home), {});
        settings.setValue ("filterState", state.toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    runOnce (display.display, home);
    runOnce (display.display, home);

    TessaronProcessor restored;
    const auto back = savedState (home);
    restored.setStateInformation (back.getData(), (int) back.getSize());

    for (int i = 0; i < made.getParameters().size(); ++i)
        EXPECT_NEAR (restored.getParameters()[i]->getValue(), made.getParameters()[i]->getValue(), 1e-6)
            << made.getParameters()[i]->getName (100);
    auto expectNear = [] (const std::vector<double>& a, const std::vector<double>& b) {
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR (a[i], b[i], 5e-7);   // the state keeps six decimals
    };
    expectNear (restored.scalaScaleCopy(), made.scalaScaleCopy());
    expectNear (restored.customScaleCopy(), made.customScaleCopy());
    EXPECT_EQ (restored.scalaNameCopy(), made.scalaNameCopy());
    EXPECT_EQ (restored.customNameCopy(), juce::String ("Werckmeister III, bearbeitet"));
    EXPECT_EQ (restored.keyMapCopy(), made.keyMapCopy());
}
