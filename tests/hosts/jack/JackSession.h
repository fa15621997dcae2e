#pragma once

// A JACK server of the test's own and the programs a test runs on it: the host under test
// and the probe (tessaron_jack_probe) that plays into the host and records it. Every
// process a test starts is ended when the test ends, passed or failed, and dies with the
// test program if that crashes.

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <jack/jack.h>

#include "Subprocess.h"

#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace jackhost
{
    constexpr int rate = 48000, period = 256;

    /** A program running beside the test, with variables added to its environment and its
        standard output and error in a file. */
    class Child
    {
    public:
        Child (const std::vector<std::string>& command, const std::vector<std::string>& environment, const juce::File& log)
            : process (command, options (environment, log)), logFile (log)
        {
        }

        /** Waits for the program to end by itself: its exit status, or -1 when it still runs
            after `milliseconds`. */
        int wait (int milliseconds)
        {
            const auto ending = process.wait (milliseconds);
            return ending ? ending->status() : -1;
        }

        /** Asks the program to end (SIGTERM), and forces it after 5 s. */
        void stop() { process.stop(); }

        juce::String output() const { return logFile.loadFileAsString(); }
        pid_t processId() const { return process.processId(); }

    private:
        static SubprocessOptions options (const std::vector<std::string>& environment, const juce::File& log)
        {
            SubprocessOptions o;
            o.environment = environment;
            o.outputFile = log.getFullPathName().toStdString();
            return o;
        }

        Subprocess process;
        juce::File logFile;
    };

    //==============================================================================
    /** `jackd -n NAME -d dummy -r 48000 -p 256`: a server without a sound card, named for
        the test alone so that tests can run side by side. It asks for realtime scheduling,
        for itself and its clients' process threads, so that the other tests running beside
        it cannot delay a cycle into an xrun; where the system refuses that (a container
        without the right), jackd says so and runs with normal scheduling. */
    class Server
    {
    public:
        Server (const std::string& serverName, const juce::File& folder)
            : name (serverName),
              jackd ({ "jackd", "-n", serverName, "-d", "dummy", "-r", std::to_string (rate), "-p", std::to_string (period) },
                     { "JACK_NO_AUDIO_RESERVATION=1" }, folder.getChildFile ("jackd.log"))
        {
            // Quiet while the server starts: each try that finds none would say so.
            jack_set_error_function ([] (const char*) {});
            jack_set_info_function ([] (const char*) {});
            for (int i = 0; i < 200 && client == nullptr; ++i)
            {
                jack_status_t status {};
                client = jack_client_open ("tessaron_test", (jack_options_t) (JackNoStartServer | JackServerName), &status, name.c_str());
                if (client == nullptr)
                    juce::Thread::sleep (50);
            }
        }

        ~Server()
        {
            if (client != nullptr)
                jack_client_close (client);
            jackd.stop();
        }

        bool running() const { return client != nullptr; }

        /** What the clients need in their environment to find this server. */
        std::string environment() const { return "JACK_DEFAULT_SERVER=" + name; }

        bool connected (const std::string& source, const std::string& destination) const
        {
            auto* port = jack_port_by_name (client, source.c_str());
            return port != nullptr && jack_port_connected_to (port, destination.c_str());
        }

        /** Waits until a port exists, at most `milliseconds`. */
        bool waitForPort (const std::string& port, int milliseconds) const
        {
            for (int waited = 0; waited <= milliseconds; waited += 20)
            {
                if (jack_port_by_name (client, port.c_str()) != nullptr)
                    return true;
                juce::Thread::sleep (20);
            }
            return false;
        }

        juce::String log() const { return jackd.output(); }

        const std::string name;

    private:
        Child jackd;
        jack_client_t* client = nullptr;
    };

    //==============================================================================
    /** What the probe printed and recorded. */
    struct Recording
    {
        std::map<std::string, long> report;   // its key=value lines (peak left out)
        std::vector<std::vector<float>> channels;

        long operator[] (const std::string& key) const
        {
            const auto found = report.find (key);
            return found != report.end() ? found->second : -2;
        }

        /** The last frame where any channel is not exactly zero, -1 when all are. */
        long lastSound() const { return (*this)["last_sound_frame"]; }
        long onset() const { return (*this)["onset_frame"]; }
    };

    /** The probe started on a server: it records once its connections are in place. */
    class Probe
    {
    public:
        Probe (const Server& server, const juce::File& folder, const juce::StringArray& arguments)
            : wav (folder.getChildFile ("probe.wav")), log (folder.getChildFile ("probe.log"))
        {
            std::vector<std::string> command { TESSARON_JACK_PROBE_PATH, "--output", wav.getFullPathName().toStdString() };
            for (const auto& a : arguments)
                command.push_back (a.toStdString());
            child = std::make_unique<Child> (command, std::vector<std::string> { server.environment() }, log);
        }

        /** Waits for the probe to end and reads what it wrote; fails with its output. */
        ::testing::AssertionResult finish (Recording& recording, int milliseconds = 60000)
        {
            const int status = child->wait (milliseconds);
            const auto text = child->output();
            if (status != 0)
                return ::testing::AssertionFailure() << "the probe ended with status " << status << ":\n" << text;

            for (const auto& line : juce::StringArray::fromLines (text))
                if (line.containsChar ('=') && ! line.startsWith ("peak"))
                    recording.report[line.upToFirstOccurrenceOf ("=", false, false).toStdString()] =
                        line.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();

            if (! readWav (wav, recording.channels))
                return ::testing::AssertionFailure() << "the probe wrote no readable WAV file";
            return ::testing::AssertionSuccess();
        }

        static bool readWav (const juce::File& file, std::vector<std::vector<float>>& channels)
        {
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
            if (reader == nullptr)
                return false;
            juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
            channels.clear();
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
            return true;
        }

    private:
        juce::File wav, log;
        std::unique_ptr<Child> child;
    };

    //==============================================================================
    /** A test with a fresh folder for its files and a JACK server of its own. */
    class SessionTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            for (const auto* program : { "jackd", "Xvfb" })
                if (system ((std::string ("command -v ") + program + " >/dev/null").c_str()) != 0)
                    GTEST_SKIP() << program << " is not installed (scripts/install-deps.sh --dev installs it)";

            folder = juce::File::createTempFile ("tessaron-jack");
            ASSERT_TRUE (folder.createDirectory());

            // JACK names its semaphores after the server: short, and one per test program.
            server = std::make_unique<Server> ("tessaron-" + std::to_string (getpid()), folder);
            ASSERT_TRUE (server->running()) << "jackd did not start:\n" << server->log();
        }

        void TearDown() override
        {
            server.reset();
            if (folder != juce::File() && ! HasFailure())
                folder.deleteRecursively();
            else if (folder != juce::File())
                std::cout << "the test's files are kept in " << folder.getFullPathName() << "\n";
        }

        juce::File folder;
        std::unique_ptr<Server> server;
    };
}
