#include "plugin/PluginProcessor.h"
#include "state/ScalaFileIO.h"
#include "tuning/ScalaFile.h"
#include "tuning/SystemsCatalogue.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <locale.h>
#include <sys/resource.h>

namespace
{
    const std::string countMessage = "Anzahl der Stufen fehlt oder ist ungültig";
    const std::string noScalaMessage = "Keine Scala-Datei: Beschreibung oder Anzahl fehlt";
    const std::string periodMessage = "Die letzte Stufe (Periode) muss größer als 0 ct sein";

    std::string centsMessage (int line, const std::string& token)
    {
        return "Zeile " + std::to_string (line) + ": \"" + token + "\" ist kein Cent-Wert";
    }

    std::string ratioMessage (int line, const std::string& token)
    {
        return "Zeile " + std::to_string (line) + ": \"" + token + "\" ist kein gültiges Verhältnis";
    }

    std::string pitchMessage (int line, const std::string& token)
    {
        return "Zeile " + std::to_string (line) + ": \"" + token + "\" ergibt keine endliche Tonhöhe";
    }

    std::string lineCountMessage (int line) { return "Zeile " + std::to_string (line) + ": " + countMessage; }

    /** A text whose pitch lines are `lines`, preceded by a description and the count. */
    std::string scale (int count, const std::string& lines)
    {
        return "Test\n" + std::to_string (count) + "\n" + lines;
    }

    std::string manyPitches (int count)
    {
        std::string lines;
        for (int i = 1; i <= count; ++i)
            lines += std::to_string (i) + ".0\n";
        return scale (count, lines);
    }

    std::vector<double> rising (int count)
    {
        std::vector<double> v;
        for (int i = 1; i <= count; ++i)
            v.push_back (i * 1.0);
        return v;
    }

    const double fifth = 1200.0 * std::log2 (1.5);

    /** strtod in the "C" locale, whatever the process locale is: the reference. */
    double cStrtod (const std::string& s, bool& read)
    {
        static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", (locale_t) 0);
        char* end = nullptr;
        const double v = strtod_l (s.c_str(), &end, cLocale);
        read = end != s.c_str();
        return v;
    }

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
TEST (ScalaParser, Cases)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<double> cents;   // expected when error is empty
        std::string error;
        std::string description = "Test";
    };

    const std::vector<Case> cases = {
        { "minimal file", "Fifth\n1\n2/1", { 1200.0 }, "", "Fifth" },
        { "3/2 plain, with label, after blanks", scale (4, "3/2\n3/2 fifth ! label\n   \t3/2\n2/1\n"), { fifth, fifth, fifth, 1200.0 }, "" },
        { "bare number", scale (1, "2\n"), { 1200.0 }, "" },
        { "cents", scale (2, "701.955\n1200.0\n"), { 701.955, 1200.0 }, "" },
        { "negative cents", scale (2, "-5.0\n2/1\n"), { -5.0, 1200.0 }, "" },
        { "trailing dot, glued comment", scale (3, "67.\n15/8!F#\n2/1\n"), { 67.0, 1200.0 * std::log2 (15.0 / 8.0), 1200.0 }, "" },
        { "unsorted and above the period", scale (3, "1500.0\n-200.0\n1200.0\n"), { 1500.0, -200.0, 1200.0 }, "" },
        { "0/1", scale (2, "0/1\n2/1\n"), {}, ratioMessage (3, "0/1") },
        { "x/2", scale (2, "x/2\n2/1\n"), {}, ratioMessage (3, "x/2") },
        { "3/0", scale (2, "3/0\n2/1\n"), {}, ratioMessage (3, "3/0") },
        { "-3/2", scale (2, "-3/2\n2/1\n"), {}, ratioMessage (3, "-3/2") },
        { ".x", scale (2, ".x\n2/1\n"), {}, centsMessage (3, ".x") },
        { "empty ratio parts", scale (2, "/2\n2/1\n"), {}, ratioMessage (3, "/2") },
        // Degrees that are finite numbers of cents, but whose frequency ratio is not.
        { "1300000 cents", scale (2, "1300000.0\n2/1\n"), {}, pitchMessage (3, "1300000.0") },
        { "-1300000 cents", scale (2, "-1300000.0\n2/1\n"), {}, pitchMessage (3, "-1300000.0") },
        { "a period of 1300000 cents", scale (2, "100.0\n1300000.0\n"), {}, pitchMessage (4, "1300000.0") },
        { "1e308 as a ratio, the largest whose pitch is finite", scale (2, "1e308\n2/1\n"), { 1200.0 * std::log2 (1e308), 1200.0 }, "" },
        { "comments and blank lines count as lines", "! a.scl\n!\nTest\n! count next\n\n  x\n", {}, lineCountMessage (6) },
        { "bad count on the fourth line", "!\nTest\n!\nabc\n", {}, lineCountMessage (4) },
        { "pitch error after comments", scale (2, "!\n\n100.0\n! c\n0/1\n"), {}, ratioMessage (7, "0/1") },
        { "a blank before ! is no comment", scale (2, "100.0\n !x\n"), {}, ratioMessage (4, "!x") },
        { "count 0", scale (0, "1200.0\n"), {}, lineCountMessage (2) },
        { "count -3", scale (-3, "1200.0\n"), {}, lineCountMessage (2) },
        { "count 4097", manyPitches (4097), {}, lineCountMessage (2) },
        { "count 4096", manyPitches (4096), rising (4096), "" },
        { "count with sign and trailing text", "Test\n+2 pitches\n100.0\n2/1\n", { 100.0, 1200.0 }, "" },
        { "11 of 12 pitches", manyPitches (12).substr (0, manyPitches (12).rfind ("12.0")), {},
          "Es sind 12 Stufen angekündigt, aber nur 11 vorhanden" },
        { "only comments", "! a\n!b\n", {}, noScalaMessage },
        { "only a description", "Test\n", {}, noScalaMessage },
        { "empty text", "", {}, noScalaMessage },
        { "blank count lines", "Test\n\n  \n\t\n", {}, noScalaMessage },
        { "extra invalid lines after the last pitch", scale (2, "100.0\n2/1\nx/0\n.x\n0\n"), { 100.0, 1200.0 }, "" },
        { "period 0.5", scale (2, "100.0\n0.5\n"), {}, periodMessage },
        { "period -100", scale (2, "100.0\n-100.0\n"), {}, periodMessage },
        { "period 0.6", scale (2, "100.0\n0.6\n"), { 100.0, 0.6 }, "" },
        { "period 1/1", scale (1, "1/1\n"), {}, periodMessage },
        { "CR LF", "! c\r\nTest\r\n 2\r\n 3/2\r\n 2/1\r\n", { fifth, 1200.0 }, "" },
        { "CR LF, error line", "Test\r\n2\r\n\r\n3/0\r\n", {}, ratioMessage (4, "3/0") },
        { "no final newline", "Test\n2\n100.0\n1200.0", { 100.0, 1200.0 }, "" },
        { "description trimmed, may be empty", "  \t Hemi  \r\n1\n2\n", { 1200.0 }, "", "Hemi" },
        { "empty description", "\n1\n2\n", { 1200.0 }, "", "" },
        { "byte-order mark trimmed", "\xEF\xBB\xBFTest\n\xEF\xBB\xBF 1\n2\n", { 1200.0 }, "" },
        { "character beginning with 0xEF kept", "\xEF\xBC\xA1 wide\n1\n2\n", { 1200.0 }, "", "\xEF\xBC\xA1 wide" },
        { "tab separated", "Test\n1\t! count\n2/1\tOctave\n", { 1200.0 }, "" },
        { "non-finite cents rejected", scale (2, "inf.\n2/1\n"), {}, centsMessage (3, "inf.") },
        { "overflowing ratio rejected", scale (2, "1e400/1\n2/1\n"), {}, ratioMessage (3, "1e400/1") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = mt::parseScala (c.text);

        if (c.error.empty())
        {
            ASSERT_TRUE (r.ok) << r.error;
            EXPECT_EQ (r.error, "");
            EXPECT_EQ (r.description, c.description);
            ASSERT_EQ (r.cents.size(), c.cents.size());
            for (size_t i = 0; i < c.cents.size(); ++i)
                EXPECT_NEAR (r.cents[i], c.cents[i], 1e-9) << "pitch " << i;
        }
        else
        {
            EXPECT_FALSE (r.ok);
            EXPECT_EQ (r.error, c.error);
        }
    }
}

// Every cents token and both halves of a ratio are read exactly as strtod reads them in
// the "C" locale: signs, trailing dots, exponents, hexadecimal, inf, nan, out of range.
TEST (ScalaParser, NumbersReadLikeStrtodInTheCLocale)
{
    const char* tokens[] = {
        "67.", "+701.955", "-5.0", ".5", "-.5", "+.5e1", "1.5e3", "1.5e", "1.5e+", "1.5E-2x",
        "1.5.3", "..5", ".", "+.", "-.e1", "+-1.5", "-+1.5", "\v1.5", "\f-1.5", "1.5\r2",
        "0x1.8p1", "0x.8", "0X.8P4", "0x.", "0x.p1", "0x-1.5", "0xg.5", "0x1.fffffffffffffp1023",
        "1.0e400", "-1.0e400", "1.0e-400", "-1.0e-400", "0.000e-99999", "4.9e-324.", "2.2250738585072014e-308",
        "1.7976931348623157e308.", "0.1e99999999999999999999", "123456789012345678901234567890.5",
        "0x1.0p-1080", "0x1.0p99999", "inf.", "-infinity.", "nan.", "nan(123).", "infx.", "in.f",
        "1e5.5", "00000.000001", "0.30000000000000004", "0x1.8p-1074", "0x1.00000000000008p0",
        "1.00000000000000011102230246251565404236316680908203125", "1.00000000000000011102230246251565404236316680908203126",
        "3/2", "+3/2", "3/+2", "0x3/2", "3/0x2", "1e3/1", "inf/1", "1/inf", "nan/1", "3/\v2",
        "3/2/5", "12345678901234567890123/12345678901234567890122", "1e-400/1", "1e400/1e400",
        "-0/1", "3/-2", "2", "15/8!F#", "0x10/0x8", "3/", "/", "x", "0x/1", "1e/1", "3e0/2e0",
    };

    for (const std::string token : tokens)
    {
        SCOPED_TRACE (token);
        const auto r = mt::parseScala ("Test\n2\n" + token + "\n2/1\n");

        double expected = NAN;
        bool read = false;
        const bool isCents = token.find ('.') != std::string::npos;

        if (isCents)
        {
            expected = cStrtod (token, read);
            if (! read)
                expected = NAN;
        }
        else
        {
            const auto slash = token.find ('/');
            bool ignored = false;
            const double p = cStrtod (token.substr (0, slash), ignored);
            const double q = slash == std::string::npos ? 1.0 : cStrtod (token.substr (slash + 1), ignored);
            if (p > 0 && q > 0)
                expected = 1200.0 * std::log2 (p / q);
        }

        // A degree needs a frequency ratio a double holds, as well as finite cents.
        const auto ratio = std::exp2 (expected / 1200.0);
        if (std::isfinite (expected) && ! (std::isfinite (ratio) && ratio > 0.0))
        {
            EXPECT_FALSE (r.ok);
            EXPECT_EQ (r.error, pitchMessage (3, token));
        }
        else if (std::isfinite (expected))
        {
            ASSERT_TRUE (r.ok) << r.error;
            EXPECT_EQ (r.cents[0], expected);
            EXPECT_EQ (std::signbit (r.cents[0]), std::signbit (expected));
        }
        else
        {
            EXPECT_FALSE (r.ok);
            EXPECT_EQ (r.error, isCents ? centsMessage (3, token) : ratioMessage (3, token));
        }
    }
}

// strtod and printf follow the process locale; a German desktop uses a decimal comma.
TEST (ScalaParser, DecimalCommaLocaleChangesNothing)
{
    const std::string previous = std::setlocale (LC_ALL, nullptr);

    const char* candidates[] = { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8" };
    bool commaLocale = false;
    for (const char* name : candidates)
        if (std::setlocale (LC_ALL, name) != nullptr && std::string (std::localeconv()->decimal_point) == ",")
        {
            commaLocale = true;
            break;
        }

    if (! commaLocale)
    {
        std::setlocale (LC_ALL, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed (generate de_DE.UTF-8)";
    }

    EXPECT_EQ (std::strtod ("701.955", nullptr), 701.0);   // the locale really is in force

    const auto r = mt::parseScala ("Test\n3\n701.955\n1.5e2\n3/2\n");
    const auto text = mt::scalaFileText ("Quinte", { 701.955, 1200.0 });

    std::setlocale (LC_ALL, previous.c_str());

    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.cents[0], 701.955);
    EXPECT_EQ (r.cents[1], 150.0);
    EXPECT_NEAR (r.cents[2], fifth, 1e-9);
    EXPECT_NE (text.find ("\n 701.95500\n 1200.00000\n"), std::string::npos) << text;
}

// Invariants over every prefix and many byte edits of awkward texts: the reader never
// fails without a message, never succeeds with one, and only returns sane scales.
TEST (ScalaParser, AnyTextGivesAScaleOrAMessage)
{
    const std::string seeds[] = {
        "\xEF\xBB\xBF! x\r\nname\r\n 3\r\n 0x1.8p1\r\n 15/8!F#\r\n 2/1\r\n",
        "\n\n\n4096\n1e400.\n.\n/\n-/-\n\xEF\n\xBB\xBF",
        "d\n2\n  +67.  \n\t3/2/1\n",
    };

    juce::Random random (42);
    for (const auto& seed : seeds)
    {
        for (size_t length = 0; length <= seed.size(); ++length)
        {
            auto text = seed.substr (0, length);
            for (int edit = 0; edit < 20; ++edit)
            {
                const auto r = mt::parseScala (text);
                ASSERT_EQ (r.ok, r.error.empty()) << text;
                if (r.ok)
                {
                    ASSERT_FALSE (r.cents.empty());
                    ASSERT_LE (r.cents.size(), 4096u);
                    ASSERT_GT (r.cents.back(), 0.5);
                    for (double c : r.cents)
                        ASSERT_TRUE (std::isfinite (c)) << text;
                }

                if (! text.empty())
                    text[(size_t) random.nextInt ((int) text.size())] = (char) random.nextInt (256);
            }
        }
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
