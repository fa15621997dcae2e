#pragma once

// A program that a test runs beside itself (a server, a host, the application): it dies
// with the test program if that crashes, and is ended when the test is done with it,
// passed or failed, so that nothing is left holding the test runner's output open.

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/** How a child process ended. */
struct ChildExit
{
    bool signalled = false;   ///< killed by a signal rather than exiting
    int code = 0;             ///< the exit code, or the number of that signal

    /** As a shell reports it: the exit code, or 128 + the signal. */
    int status() const { return signalled ? 128 + code : code; }
};

/** How a child process is started. */
struct SubprocessOptions
{
    std::vector<std::string> environment;   ///< "NAME=value", added to (or replacing) the test's own
    std::string outputFile;                 ///< standard output and error go there; empty: the test's own
    bool errorOnly = false;                 ///< only standard error goes to outputFile
    int standardOutput = -1;                ///< a descriptor standard output goes to instead
    int deathSignal = SIGKILL;              ///< what the child gets when the test program dies
};

class Subprocess
{
public:
    /** Starts command[0] (searched in PATH unless it holds a '/') with the rest as arguments. */
    explicit Subprocess (const std::vector<std::string>& command, const SubprocessOptions& options = SubprocessOptions())
    {
        if (command.empty())
            return;

        // Everything is prepared before the fork: the test program has threads, so the child
        // may only make async-signal-safe calls until it executes the program.
        std::vector<std::string> variables = options.environment;
        for (char** v = environ; *v != nullptr; ++v)
        {
            const char* equals = std::strchr (*v, '=');
            const auto nameLength = equals != nullptr ? (size_t) (equals - *v) + 1 : std::strlen (*v);
            bool replaced = false;
            for (const auto& added : options.environment)
                replaced = replaced || added.compare (0, nameLength, *v, nameLength) == 0;
            if (! replaced)
                variables.emplace_back (*v);
        }
        std::vector<char*> argv, envp;
        for (const auto& a : command)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        for (const auto& v : variables)
            envp.push_back (const_cast<char*> (v.c_str()));
        envp.push_back (nullptr);

        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0)
        {
            prctl (PR_SET_PDEATHSIG, options.deathSignal);
            if (getppid() != parent)   // the test program died before the line above
                _exit (127);
            if (! options.outputFile.empty())
            {
                const int fd = ::open (options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0)
                {
                    if (! options.errorOnly)
                        dup2 (fd, STDOUT_FILENO);
                    dup2 (fd, STDERR_FILENO);
                    ::close (fd);
                }
            }
            if (options.standardOutput >= 0)
                dup2 (options.standardOutput, STDOUT_FILENO);
            execvpe (argv[0], argv.data(), envp.data());
            _exit (127);
        }
    }

    ~Subprocess() { stop(); }

    Subprocess (const Subprocess&) = delete;
    Subprocess& operator= (const Subprocess&) = delete;

    bool started() const { return pid > 0; }
    pid_t processId() const { return pid; }

    /** Waits up to `milliseconds` for the program to end by itself: how it ended, or nothing
        while it still runs (or never started). */
    std::optional<ChildExit> wait (int milliseconds)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (started() && ! ending)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                ending = exitOf (status);
                break;
            }
            if (std::chrono::steady_clock::now() >= giveUp)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return ending;
    }

    /** Sends the program a signal while it runs. */
    void signal (int number)
    {
        if (started() && ! ending)
            kill (pid, number);
    }

    /** Asks the program to end (SIGTERM), forces it (SIGKILL) after `graceMilliseconds`,
        and collects it. */
    void stop (int graceMilliseconds = 5000)
    {
        if (! started() || ending)
            return;
        kill (pid, SIGTERM);
        if (! wait (graceMilliseconds))
        {
            kill (pid, SIGKILL);
            int status = 0;
            if (waitpid (pid, &status, 0) == pid)
                ending = exitOf (status);
        }
    }

private:
    static ChildExit exitOf (int status)
    {
        return WIFSIGNALED (status) ? ChildExit { true, WTERMSIG (status) } : ChildExit { false, WEXITSTATUS (status) };
    }

    pid_t pid = -1;
    std::optional<ChildExit> ending;
};
