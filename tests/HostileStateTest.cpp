// Saved states made to break their readers, given to the two command-line tools and to
// the real standalone application: each is refused with one clear line, or ignored,
// and nothing crashes.

#include "ChildProgram.h"
#include "plugin/PluginProcessor.h"
#include "state/SavedState.h"
#include "StateBlocks.h"
#include "TempFolder.h"
#include "UnreadableFile.h"

#include "StandaloneApplication.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

namespace
{
    std::string deepState()
    {
        std::string xml ("<TESSARON>");
        for (int i = 0; i < 100000; ++i)
            xml += "<A>";
        return xml;
    }

    std::string wideState()
    {
        std::string xml ("<TESSARON");
        for (int i = 0; i < 40000; ++i)
            xml += " a" + std::to_string (i) + "=\"1\"";
        return xml + "/>";
    }
}

TEST (HostileState, BothToolsRefuseItWithOneLine)
{
    TempFolder temp;
    const auto write = [&temp] (const char* name, const std::string& xml) {
        const auto block = blockAround (xml);
        temp[name].replaceWithData (block.getData(), block.getSize());
        return temp[name].getFullPathName();
    };
    const auto deep = write ("deep.state", deepState());
    const auto wide = write ("wide.state", wideState());
    const auto noCharacter = write ("no-character.state", "<TESSARON><SCALES scalaName=\"&#x110000;\"/></TESSARON>");

    // Three gigabytes, which do not fit the int a state's size is given in; sparse.
    const auto huge = write ("huge.state", "<TESSARON/>");
    ASSERT_EQ (truncate (huge.toRawUTF8(), 3LL << 30), 0);

    const UnreadableFile unreadableState (temp["unreadable.state"]), unreadableScale (temp["unreadable.scl"]);
    ASSERT_TRUE (unreadableState.isThere() && unreadableScale.isThere());
    juce::MidiFile midi;
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100));
        track.addEvent (juce::MidiMessage::noteOff (1, 69).withTimeStamp (480));
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (track);
        juce::FileOutputStream out (temp["a.mid"]);
        ASSERT_TRUE (midi.writeTo (out));
    }

    struct Case { const char* name; juce::StringArray input; juce::String message; };
    const auto quoted = [] (const juce::String& path) { return "'" + path + "'"; };
    const Case cases[] = {
        { "nested 100000 deep",  { "--state", deep },  "the state file " + quoted (deep) + " is damaged (its elements nest more than 8 levels deep)" },
        { "40000 attributes",    { "--state", wide },  "the state file " + quoted (wide) + " is damaged (it holds more than 4096 attributes)" },
        { "three gigabytes",     { "--state", huge },  "the state file " + quoted (huge) + " is too large (3221225472 bytes; a saved state has at most 16777216)" },
        { "a reference to no character", { "--state", noCharacter },
                                 "the state file " + quoted (noCharacter) + " is damaged (the character reference '&#x110000;' names no character)" },
        { "unreadable state",    { "--state", unreadableState.file.getFullPathName() },
                                 "the state file " + quoted (unreadableState.file.getFullPathName()) + " cannot be read: permission denied" },
        { "unreadable scale",    { "--scl", unreadableScale.file.getFullPathName() },
                                 "the Scala file " + quoted (unreadableScale.file.getFullPathName()) + " cannot be read: permission denied" },
    };

    struct Tool { const char* name; const char* path; juce::StringArray rest; juce::File output; };
    const Tool tools[] = {
        { "tessaron-render", TESSARON_RENDER_PATH, { temp["a.mid"].getFullPathName(), temp["out.wav"].getFullPathName() }, temp["out.wav"] },
        { "tessaron-tuning", TESSARON_TUNING_PATH, { "--export", "scl", temp["out.scl"].getFullPathName() }, temp["out.scl"] },
    };

    for (const auto& tool : tools)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (tool.name) + ", " + c.name);
            auto arguments = c.input;
            arguments.addArray (tool.rest);
            const auto run = runProgram (tool.path, arguments);

            EXPECT_EQ (run.exitCode, 1) << "a crash ends with a signal";
            EXPECT_EQ (run.output, juce::String (tool.name) + ": " + c.message + "\n");
            EXPECT_FALSE (tool.output.exists());
        }
}

// The application restores the state in its settings file at every start: one it
// cannot read must not crash it each time, but leave it with the default sound.
class HostileStateStandalone : public standalone::PrivateDisplayTest {};

TEST_F (HostileStateStandalone, StartsWithTheDefaultSound)
{
    {
        juce::PropertiesFile settings (standalone::settingsFile (home), {});
        settings.setValue ("filterState", blockAround (deepState()).toBase64Encoding());
        ASSERT_TRUE (settings.save());
    }

    standalone::Application app (home, server->name());
    const auto window = app.waitForWindow (server->connection());
    ASSERT_NE (window, 0u) << "no window titled Tessaron appeared";
    EXPECT_TRUE (app.quit (server->connection(), window));

    TessaronProcessor fresh;
    EXPECT_EQ (standalone::savedState (home), save (fresh)) << "the default state, saved on quit";
}
