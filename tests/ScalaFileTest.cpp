#include "plugin/PluginProcessor.h"
#include "ScalaTexts.h"
#include "state/ScalaFileIO.h"
#include "tuning/ScalaFile.h"
#include "tuning/SystemsCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

using namespace scalatexts;

namespace
{
    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string ((const char*) block.getData(), block.getSize());
    }

    std::vector<double> scaleOf (const TessaronProcessor& processor)
    {
        mt::Tuning tuning;
        processor.buildTuning (tuning, false);
        return tuning.toScalaCents();
    }

    int systemOf (const TessaronProcessor& processor)
    {
        return juce::roundToInt (processor.plainValue (Param::system));
    }
}

//==============================================================================
TEST (ScalaWriter, FileNameCleaning)
{
    const std::pair<const char*, const char*> names[] = {
        { "A/B: C?", "A-B- C-" },
        { "/\\:*?\"<>|", "---------" },
        { "  Werckmeister III, bearbeitet \t", "Werckmeister III, bearbeitet" },
        { "13 gleiche Stufen in 1902.0 ct", "13 gleiche Stufen in 1902.0 ct" },
        { "hemiwuer24 \xE2\x80\x93 Hemiw\xC3\xBCrschmidt", "hemiwuer24 \xE2\x80\x93 Hemiw\xC3\xBCrschmidt" },
        { "   ", "" },
    };

    for (const auto& [name, expected] : names)
        EXPECT_EQ (mt::scalaFileName (name), expected) << name;

    EXPECT_EQ (scalaFileNameFor ("A/B: C?"), "A-B- C-.scl");

    const auto dir = juce::File ("/tmp/scala");
    EXPECT_EQ (scalaSaveTarget (dir.getChildFile ("A-B- C-.scl")), dir.getChildFile ("A-B- C-.scl"));
    EXPECT_EQ (scalaSaveTarget (dir.getChildFile ("Stimmung.SCL")), dir.getChildFile ("Stimmung.SCL"));
    EXPECT_EQ (scalaSaveTarget (dir.getChildFile ("Stimmung")), dir.getChildFile ("Stimmung.scl"));
    EXPECT_EQ (scalaSaveTarget (dir.getChildFile ("Stufen in 1902.0 ct")), dir.getChildFile ("Stufen in 1902.0 ct.scl"));
}

// The default tuning, written the way the save dialog writes it, byte for byte.
TEST (ScalaWriter, DefaultTuningWritesTheTwelveToneFile)
{
    TessaronProcessor processor;
    const juce::TemporaryFile temp (".scl");
    const auto target = temp.getFile();

    ASSERT_TRUE (writeScalaFile (target, processor.describeScale(), scaleOf (processor)));

    std::string expected = "! Tessaron (Orvane)\r\n!\r\n12-TET\r\n 12\r\n!\r\n";
    for (int i = 1; i <= 12; ++i)
        expected += " " + std::to_string (i * 100) + ".00000\r\n";

    EXPECT_EQ (bytesOf (target), expected);
}

// A display name that starts with "!" or holds a line break would otherwise turn the
// name line into a comment or split it, and the file would no longer read.
TEST (ScalaWriter, AnyNameKeepsTheFileReadable)
{
    for (const std::string name : { "!Skala \xE2\x80\x93 x", "zwei\nZeilen\r", "", " 12" })
    {
        SCOPED_TRACE (name);
        const auto r = mt::parseScala (mt::scalaFileText (name, { 100.0, 250.0, 1200.0 }));
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.cents, (std::vector<double> { 100.0, 250.0, 1200.0 }));
    }

    EXPECT_EQ (mt::parseScala (mt::scalaFileText ("!Skala", { 1200.0 })).description, "!Skala");
    EXPECT_EQ (mt::parseScala (mt::scalaFileText ("zwei\nZeilen", { 1200.0 })).description, "zwei Zeilen");
}

//==============================================================================
TEST (ScalaFileIO, ReadsUtf8AndWindows1252)
{
    const juce::TemporaryFile temp (".scl");
    const auto file = temp.getFile();

    const std::pair<std::string, std::string> texts[] = {
        { "Hemiw\xFCrschmidt \x80 \x96\n", "Hemiw\xC3\xBCrschmidt \xE2\x82\xAC \xE2\x80\x93\n" },   // Windows-1252
        { "Hemiw\xC3\xBCrschmidt\n", "Hemiw\xC3\xBCrschmidt\n" },                                // UTF-8
        { "\xEF\xBB\xBFHemiw\xC3\xBCrschmidt\n", "Hemiw\xC3\xBCrschmidt\n" },                    // UTF-8 with mark
    };

    for (const auto& [bytes, utf8] : texts)
    {
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        EXPECT_EQ (readScalaText (file).toStdString(), utf8);
    }

    EXPECT_EQ (readScalaText (file.getSiblingFile ("does-not-exist.scl")), "");
}

// Writing into a missing or unusable directory fails, and a write that fails half way
// (here: the file size limit) leaves the existing target exactly as it was.
TEST (ScalaFileIO, FailedWriteLeavesTargetUntouched)
{
    const std::vector<double> twelve = { 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200 };

    const auto missingDir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("scala-missing", "");
    EXPECT_FALSE (writeScalaFile (missingDir.getChildFile ("x.scl"), "12-TET", twelve));
    EXPECT_FALSE (missingDir.exists());

    const juce::TemporaryFile notADirectory;
    ASSERT_TRUE (notADirectory.getFile().replaceWithText ("plain file"));
    EXPECT_FALSE (writeScalaFile (notADirectory.getFile().getChildFile ("x.scl"), "12-TET", twelve));

    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("scala-full-" + juce::Uuid().toString());
    ASSERT_TRUE (dir.createDirectory());
    const auto target = dir.getChildFile ("alt.scl");
    const std::string old = "alter Inhalt\r\n";
    ASSERT_TRUE (target.replaceWithData (old.data(), old.size()));

    std::vector<double> big (4096);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = 0.3 * (double) (i + 1);

    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 20000;   // more than the old file, less than the new one
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    const bool written = writeScalaFile (target, "Gross", big);

    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (bytesOf (target), old);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "temporary file left behind";

    EXPECT_TRUE (writeScalaFile (target, "Gross", big));   // without the limit it works
    EXPECT_TRUE (mt::parseScala (readScalaText (target).toStdString()).ok);
    dir.deleteRecursively();
}

//==============================================================================
TEST (ScalaLoader, InstallsTheScaleAndSelectsTheScalaSystem)
{
    TessaronProcessor processor;
    const auto versionBefore = processor.tuningVersion.load();
    const auto customBefore = processor.customScaleCopy();
    const float layoutBefore = processor.plainValue (Param::layout);

    std::string text = "! 12tet.scl\n12 tone equal\n 12\n!\n";
    for (int i = 1; i <= 12; ++i)
        text += " " + std::to_string (i * 100) + ".0\n";

    EXPECT_EQ (processor.loadScala (text, "12tet"), "");
    EXPECT_EQ (processor.tuningVersion.load(), versionBefore + 1);
    EXPECT_EQ (systemOf (processor), (int) mt::System::scalaFile);
    EXPECT_EQ (processor.scalaScaleCopy(), (std::vector<double> { 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200 }));
    EXPECT_EQ (processor.scalaNameCopy(), juce::String (juce::CharPointer_UTF8 ("12tet \xE2\x80\x93 12 tone equal")));
    EXPECT_EQ (processor.describeScale(), processor.scalaNameCopy());
    EXPECT_EQ (processor.customScaleCopy(), customBefore);
    EXPECT_EQ (processor.plainValue (Param::layout), layoutBefore);
}

TEST (ScalaLoader, NameRules)
{
    const struct { const char* text; const char* name; const char* expected; } cases[] = {
        { "Hemiw\xC3\xBCrschmidt\n1\n2\n", "hemiwuer", "hemiwuer \xE2\x80\x93 Hemiw\xC3\xBCrschmidt" },
        { "Hemiw\xC3\xBCrschmidt\n1\n2\n", "", "Hemiw\xC3\xBCrschmidt" },
        { "\n1\n2\n", "leer", "leer" },
        { " \t \n1\n2\n", "leer", "leer" },
        { "\n1\n2\n", "", "" },
    };

    for (const auto& c : cases)
    {
        TessaronProcessor processor;
        EXPECT_EQ (processor.loadScala (juce::String::fromUTF8 (c.text), juce::String::fromUTF8 (c.name)), "");
        EXPECT_EQ (processor.scalaNameCopy(), juce::String::fromUTF8 (c.expected)) << c.text;
    }
}

TEST (ScalaLoader, FailureChangesNothing)
{
    TessaronProcessor processor;
    ASSERT_EQ (processor.loadScala ("Quinte\n2\n3/2\n2/1\n", "quinte"), "");
    processor.setPlainValueNotifyingHost (Param::system, (float) mt::System::werckmeister3);

    const auto version = processor.tuningVersion.load();
    const auto scale = processor.scalaScaleCopy();
    const auto name = processor.scalaNameCopy();

    EXPECT_EQ (processor.loadScala ("Kaputt\n2\n3/0\n2/1\n", "kaputt"),
               juce::String::fromUTF8 (ratioMessage (3, "3/0").c_str()));
    EXPECT_EQ (processor.loadScala ("", "leer"), juce::String::fromUTF8 (noScalaMessage.c_str()));

    EXPECT_EQ (processor.tuningVersion.load(), version);
    EXPECT_EQ (processor.scalaScaleCopy(), scale);
    EXPECT_EQ (processor.scalaNameCopy(), name);
    EXPECT_EQ (systemOf (processor), 4);
}

// A period is only valid above 0.5 cents; five decimals must not round one away.
TEST (ScalaWriter, PeriodsJustAboveHalfACentStayPeriods)
{
    const auto lastLine = [] (const std::string& text)
    {
        return text.substr (text.rfind ('\n', text.size() - 2) + 1);
    };

    const struct { double period; const char* written; } cases[] = {
        { 0.5000000000173, " 0.50001\n" },
        { 0.500004999, " 0.50001\n" },
        { 0.500005, " 0.50001\n" },
        { 0.50001, " 0.50001\n" },
        { 0.500016, " 0.50002\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.period);
        const auto text = mt::scalaFileText ("klein", { 0.25, c.period });
        EXPECT_EQ (lastLine (text), c.written) << text;

        const auto r = mt::parseScala (text);
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_NEAR (r.cents.back(), c.period, 1e-5);
    }

    // Only the period: an inner degree at 0.5000001 keeps plain rounding.
    EXPECT_NE (mt::scalaFileText ("x", { 0.5000001, 1200.0 }).find ("\n 0.50000\n 1200.00000\n"),
               std::string::npos);
}

//==============================================================================
// Whatever scale is selected, saving and loading it again gives the same scale.
TEST (ScalaRoundTrip, EveryScaleTheSynthCanHoldReadsBack)
{
    const juce::TemporaryFile temp (".scl");
    const auto file = temp.getFile();

    TessaronProcessor source;
    TessaronProcessor reader;

    const auto check = [&] (const std::string& what)
    {
        SCOPED_TRACE (what + ": " + source.describeScale().toStdString());
        const auto cents = scaleOf (source);
        ASSERT_TRUE (writeScalaFile (file, source.describeScale(), cents));
        ASSERT_EQ (reader.loadScala (readScalaText (file), file.getFileNameWithoutExtension()), "");

        const auto back = scaleOf (reader);
        ASSERT_EQ (back.size(), cents.size());
        for (size_t i = 0; i < cents.size(); ++i)
            ASSERT_NEAR (back[i], cents[i], 0.00001) << "value " << i;
    };

    for (int s = 0; s < mt::numSystems; ++s)
    {
        source.setPlainValueNotifyingHost (Param::system, (float) s);
        check ("system " + std::to_string (s));
    }

    source.setPlainValueNotifyingHost (Param::system, (float) mt::System::equalFree);
    for (const auto& [divisions, period] : { std::pair (1.0f, 1200.0f), std::pair (96.0f, 3600.0f), std::pair (13.0f, 1902.3f) })
    {
        source.setPlainValueNotifyingHost (Param::divisions, divisions);
        source.setPlainValueNotifyingHost (Param::period, period);
        check ("equal division");
    }

    source.setPlainValueNotifyingHost (Param::system, (float) mt::System::partch43);
    source.editDegree (1, -250.123456);
    source.editDegree (5, 3000.000004);
    source.editDegree (3, 1.0 / 3.0);
    check ("edited, negative and unsorted");
    source.editDegree (43, 1199.999996);
    check ("edited period");

    ASSERT_EQ (source.loadScala (manyPitches (4096), "gross"), "");
    check ("4096 degrees");
}
