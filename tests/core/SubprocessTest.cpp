#include "Subprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    std::vector<std::string> shell (const std::string& script) { return { "sh", "-c", script }; }

    std::string contents (const std::string& path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /** The name and state fields of a process's /proc entry; empty when it is gone. */
    std::pair<std::string, std::string> nameAndState (pid_t pid)
    {
        std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
        std::string id, name, state;
        stat >> id >> name >> state;
        return { name, state };
    }

    /** A process that is gone, or a zombie nobody has collected yet. */
    bool ended (pid_t pid)
    {
        const auto state = nameAndState (pid).second;
        return state.empty() || state == "Z" || state == "X";
    }

    struct TempPath
    {
        std::string path = "/tmp/tessaron-subprocess-" + std::to_string (getpid()) + "-" + std::to_string (counter++);
        ~TempPath() { std::remove (path.c_str()); }
        static inline int counter = 0;
    };
}

TEST (Subprocess, ReportsExitCodesAndSignals)
{
    struct Case { std::string script; bool signalled; int code, status; };
    const Case cases[] = {
        { "exit 0", false, 0, 0 },
        { "exit 3", false, 3, 3 },
        { "kill -KILL $$", true, 9, 137 },
        { "kill -TERM $$", true, 15, 143 },
    };
    for (const auto& c : cases)
    {
        Subprocess child (shell (c.script));
        ASSERT_TRUE (child.started());
        const auto ending = child.wait (10000);
        ASSERT_TRUE (ending.has_value()) << c.script;
        EXPECT_EQ (ending->signalled, c.signalled) << c.script;
        EXPECT_EQ (ending->code, c.code) << c.script;
        EXPECT_EQ (ending->status(), c.status) << c.script;
        EXPECT_EQ (child.wait (0)->status(), c.status) << "the ending is kept";
    }

    Subprocess missing ({ "/nonexistent/program" });
    EXPECT_EQ (missing.wait (10000).value_or (ChildExit {}).status(), 127);
}

TEST (Subprocess, AddsAndReplacesEnvironmentVariables)
{
    SubprocessOptions options;
    options.environment = { "TESSARON_ADDED=yes", "HOME=/nowhere" };
    Subprocess child (shell ("test \"$TESSARON_ADDED\" = yes && test \"$HOME\" = /nowhere && test -n \"$PATH\""), options);
    ASSERT_TRUE (child.wait (10000).has_value());
    EXPECT_EQ (child.wait (0)->status(), 0);
}

TEST (Subprocess, WritesItsOutputIntoAFile)
{
    for (bool errorOnly : { false, true })
    {
        TempPath log;
        SubprocessOptions options;
        options.outputFile = log.path;
        options.errorOnly = errorOnly;
        {
            Subprocess child (shell ("echo out; echo err >&2"), options);
            ASSERT_EQ (child.wait (10000).value_or (ChildExit { true, 0 }).status(), 0);
        }
        EXPECT_EQ (contents (log.path), errorOnly ? "err\n" : "out\nerr\n");
    }
}

TEST (Subprocess, StopAsksFirstThenForces)
{
    {
        Subprocess polite ({ "sleep", "30" });
        polite.stop (5000);
        const auto ending = polite.wait (0);
        ASSERT_TRUE (ending.has_value());
        EXPECT_TRUE (ending->signalled && ending->code == SIGTERM) << ending->status();
    }
    {
        Subprocess stubborn (shell ("trap '' TERM; exec sleep 30"));
        std::this_thread::sleep_for (std::chrono::milliseconds (200));   // until the trap is set
        const auto start = std::chrono::steady_clock::now();
        stubborn.stop (300);
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (10));
        EXPECT_EQ (stubborn.wait (0).value_or (ChildExit {}).code, SIGKILL);
        EXPECT_TRUE (ended (stubborn.processId()));
    }
    {
        pid_t pid = 0;
        {
            Subprocess child ({ "sleep", "30" });
            pid = child.processId();
        }
        EXPECT_TRUE (ended (pid)) << "the destructor stops it";
    }
}

// A program started by a test that then dies without cleaning up goes with it.
TEST (Subprocess, DiesWithTheTestProgram)
{
    int fds[2];
    ASSERT_EQ (pipe (fds), 0);
    const pid_t test = fork();
    ASSERT_GE (test, 0);
    if (test == 0)
    {
        close (fds[0]);
        auto* child = new Subprocess ({ "sleep", "30" });   // never deleted: the test "crashes"
        const pid_t pid = child->processId();
        for (int i = 0; i < 500 && nameAndState (pid).first != "(sleep)"; ++i)   // running the program, not starting
            usleep (10000);
        if (write (fds[1], &pid, sizeof pid) != (ssize_t) sizeof pid)
            _exit (1);
        _exit (0);
    }
    close (fds[1]);
    pid_t pid = 0;
    ASSERT_EQ (read (fds[0], &pid, sizeof pid), (ssize_t) sizeof pid);
    close (fds[0]);
    waitpid (test, nullptr, 0);

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! ended (pid) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_TRUE (ended (pid));
}
