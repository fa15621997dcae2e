#include "StopSignals.h"

#include <cerrno>
#include <climits>
#include <csignal>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render
{
namespace
{
    constexpr int stopSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ };

    volatile std::sig_atomic_t firstSignal = 0;

    // The handlers block each other, so the first signal is never overwritten.
    void onStopSignal (int signal)
    {
        if (firstSignal == 0)
            firstSignal = signal;
    }
}

void catchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset (&action.sa_mask);
    for (int signal : stopSignals)
        sigaddset (&action.sa_mask, signal);
    for (int signal : stopSignals)
        sigaction (signal, &action, nullptr);

    std::signal (SIGPIPE, SIG_IGN);
}

int stopSignal()
{
    return firstSignal;
}

juce::String signalName (int signal)
{
    switch (signal)
    {
        case SIGINT:  return "Ctrl-C";
        case SIGTERM: return "SIGTERM";
        case SIGHUP:  return "SIGHUP";
        case SIGUSR1: return "SIGUSR1";
        case SIGUSR2: return "SIGUSR2";
        case SIGALRM: return "SIGALRM";
        case SIGXCPU: return "SIGXCPU";
        case SIGXFSZ: return "SIGXFSZ";
        default:      return "signal " + juce::String (signal);
    }
}

bool readFileUnlessStopped (const juce::File& file, juce::MemoryBlock& data)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    data.reset();
    constexpr size_t piece = 1 << 20;
    juce::MemoryBlock buffer (piece);
    for (;;)
    {
        if (stopSignal() != 0)
            return false;
        const auto n = in.read (buffer.getData(), (int) piece);
        if (n < 0)
            return false;
        if (n == 0)
            return ! in.getStatus().failed();
        data.append (buffer.getData(), (size_t) n);
    }
}

int writeUnlessStopped (int descriptor, const void* data, size_t size)
{
    struct stat info;
    const bool mayBlock = ::fstat (descriptor, &info) == 0 && ! S_ISREG (info.st_mode);

    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        if (stopSignal() != 0)
            return EINTR;

        auto chunk = size;
        if (mayBlock)
        {
            // Once poll() says there is room, PIPE_BUF bytes go in without blocking.
            pollfd wanted { descriptor, POLLOUT, 0 };
            const auto ready = ::poll (&wanted, 1, 100);
            if (ready < 0 && errno != EINTR)
                return errno;
            if (ready <= 0)
                continue;
            if ((wanted.revents & (POLLERR | POLLHUP)) != 0 && (wanted.revents & POLLOUT) == 0)
                return EPIPE;
            chunk = juce::jmin (size, (size_t) PIPE_BUF);
        }

        const auto written = ::write (descriptor, bytes, chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        bytes += written;
        size -= (size_t) written;
    }
    return 0;
}

} // namespace render
