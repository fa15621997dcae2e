#include "AudioDeviceNotice.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

juce::String audioDeviceNotice()
{
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        if (holder->deviceManager.getCurrentAudioDevice() == nullptr)
            return juce::String::fromUTF8 ("Kein Audioger\xc3\xa4t \xe2\x80\x93 Optionen \xe2\x86\x92 Audio/MIDI-Einstellungen");
    return {};
}

namespace
{
    /** The messages libjack prints while it looks for a server that is not running. */
    bool isJackNoServerMessage (const char* message)
    {
        if (message == nullptr)
            return false;

        static constexpr const char* noServer[] = {
            "Cannot connect to server",          // "… socket err = …", "… request channel"
            "jack server is not running",
            "JackShmReadWritePtr::~JackShmReadWritePtr - Init not done",
        };
        for (const auto* start : noServer)
            if (std::strncmp (message, start, std::strlen (start)) == 0)
                return true;
        return false;
    }

    void printJackMessage (const char* message)
    {
        if (! isJackNoServerMessage (message))
            std::fprintf (stderr, "%s\n", message);
    }

    /** JUCE looks for a JACK server at every start of the application (and whenever
        the device list is scanned); without one, libjack prints several lines each
        time. libjack is loaded here before JUCE loads it, which then shares this copy,
        and its message printers are replaced by one that leaves those lines out. Only
        in a program of its own: in a plug-in the host may have set libjack's printers. */
    struct QuietJackSearch
    {
        QuietJackSearch()
        {
            if (! inMainProgram())
                return;

            auto* jack = dlopen ("libjack.so.0", RTLD_LAZY);
            if (jack == nullptr)
                return;

            using Printer = void (*) (const char*);
            using SetPrinter = void (*) (Printer);
            for (const auto* setter : { "jack_set_error_function", "jack_set_info_function" })
                if (auto set = (SetPrinter) dlsym (jack, setter))
                    set (printJackMessage);
        }

    private:
        /** Whether this code is linked into the program itself rather than into a
            plug-in library that a host has loaded. */
        static bool inMainProgram()
        {
            Dl_info info {};
            char program[4096] = {};
            if (dladdr ((void*) &printJackMessage, &info) == 0 || info.dli_fname == nullptr
                || readlink ("/proc/self/exe", program, sizeof (program) - 1) <= 0)
                return false;

            char here[PATH_MAX] = {};
            return realpath (info.dli_fname, here) != nullptr && std::strcmp (here, program) == 0;
        }
    };

    const QuietJackSearch quietJackSearch;
}
