#include "plugin/PluginProcessor.h"
#include "state/ScalaFileIO.h"
#include "SharedTestData.h"
#include "tuning/ScalaFile.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <regex>
#include <set>

// Every real-world .scl file of the test corpus (the Scala archive and the
// tuning-library's test files), read the way the load dialog reads it.

namespace
{
    /** The kind of a reader message, or "" when it is none of the six. */
    std::string kindOf (const std::string& message)
    {
        static const std::pair<const char*, std::regex> kinds[] = {
            { "count", std::regex ("Zeile [0-9]+: Anzahl der Stufen fehlt oder ist ungültig") },
            { "cents", std::regex ("Zeile [0-9]+: \".*\" ist kein Cent-Wert") },
            { "ratio", std::regex ("Zeile [0-9]+: \".*\" ist kein gültiges Verhältnis") },
            { "no scale", std::regex ("Keine Scala-Datei: Beschreibung oder Anzahl fehlt") },
            { "missing pitches", std::regex ("Es sind [0-9]+ Stufen angekündigt, aber nur [0-9]+ vorhanden") },
            { "period", std::regex ("Die letzte Stufe \\(Periode\\) muss größer als 0 ct sein") },
        };

        for (const auto& [kind, pattern] : kinds)
            if (std::regex_match (message, pattern))
                return kind;
        return {};
    }

    bool isUtf8 (const juce::MemoryBlock& bytes)
    {
        return juce::CharPointer_UTF8::isValidString ((const char*) bytes.getData(), (int) bytes.getSize());
    }
}

TEST (ScalaArchive, EveryFileLoadsOrFailsWithAReaderMessage)
{
    REQUIRE_SHARED_TEST_DATA (corpus, "scala");
    auto files = corpus.findChildFiles (juce::File::findFiles, true, "*.scl");
    files.sort();
    ASSERT_GT (files.size(), 5000);

    TessaronProcessor processor;
    int loaded = 0;
    std::map<std::string, std::vector<std::string>> failures;   // kind -> "file: message"
    std::set<std::string> failed;

    for (const auto& file : files)
    {
        const auto path = file.getRelativePathFrom (corpus).toStdString();
        SCOPED_TRACE (path);

        const int version = processor.tuningVersion.load();
        const auto message = processor.loadScala (readScalaText (file), file.getFileNameWithoutExtension()).toStdString();

        if (message.empty())
        {
            ++loaded;
            ASSERT_EQ (processor.tuningVersion.load(), version + 1);
            mt::Tuning tuning;
            processor.buildTuning (tuning, false);
            ASSERT_GT (tuning.period, 0.5);
            ASSERT_EQ (tuning.toScalaCents(), processor.scalaScaleCopy());   // nothing cut or replaced
            continue;
        }

        ASSERT_EQ (processor.tuningVersion.load(), version);
        const auto kind = kindOf (message);
        EXPECT_NE (kind, "") << message;
        failures[kind].push_back (path + ": " + message);
        failed.insert (path);
    }

    std::cout << "[ Scala    ] " << loaded << " of " << files.size() << " files loaded, "
              << failed.size() << " failed\n";
    for (const auto& [kind, list] : failures)
    {
        std::cout << "[ Scala    ]   " << kind << ": " << list.size() << "\n";
        for (const auto& line : list)
            std::cout << "[ Scala    ]     " << line << "\n";
    }

    // Every failure is a file the rules reject: periods of 0.5 cent or less and the
    // tuning-library files that are broken on purpose.
    const std::set<std::string> expectedFailures = {
        "archive-v93/chimes.scl",
        "archive-v93/harmf16.scl",
        "archive-v93/parizek_ragipuq1.scl",
        "archive-v93/ragipu16.scl",
        "archive-v93/ragipu17.scl",
        "tuning-library/bad/badnote.scl",
        "tuning-library/bad/blanknote.scl",
        "tuning-library/bad/missingnote.scl",
    };
    EXPECT_EQ (failed, expectedFailures);
    EXPECT_EQ (loaded, files.size() - (int) expectedFailures.size());
}

// About 125 archive files are Latin-1 or Windows-1252, not UTF-8; their names must
// still come out right.
TEST (ScalaArchive, NonUtf8FilesDecodeAsWindows1252)
{
    REQUIRE_SHARED_TEST_DATA (corpus, "scala");
    const auto files = corpus.findChildFiles (juce::File::findFiles, true, "*.scl");
    int nonUtf8 = 0;

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        if (isUtf8 (bytes))
            continue;

        ++nonUtf8;
        SCOPED_TRACE (file.getFullPathName().toStdString());

        const auto text = readScalaText (file);
        EXPECT_EQ (text.length(), (int) bytes.getSize());   // one character per byte
        const auto utf8 = text.toStdString();
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (utf8.c_str(), (int) utf8.size()));
    }

    std::cout << "[ Scala    ] " << nonUtf8 << " files are not UTF-8\n";
    EXPECT_GT (nonUtf8, 100);

    const std::pair<const char*, const char*> descriptions[] = {
        { "archive-v93/hemiwuer24.scl", "Hemiw\xC3\xBCrschmidt[24] in 229-tET tuning." },
        { "archive-v93/oljare17.scl", "Mats \xC3\x96ljare, scale for \"Fafner\" (2001), MOS in 17-tET, Sentinel[8]" },
        { "archive-v93/schneegass2.scl", "Cyriacus Schneega\xC3\x9F (1590), meantone, 2nd method: geometric approximation" },
        { "archive-v93/panflute1.scl", "Observed pan flute tuning, 1/1=294 Hz. From Fluids in Music: "
                                       "The Mathematics of Pan\xE2\x80\x99s Flutes, 2019" },   // 0x92 is Windows-1252
    };

    for (const auto& [path, description] : descriptions)
    {
        const auto file = corpus.getChildFile (path);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << path;
        EXPECT_FALSE (isUtf8 (bytes)) << path;

        const auto r = mt::parseScala (readScalaText (file).toStdString());
        EXPECT_TRUE (r.ok) << path;
        EXPECT_EQ (r.description, description);

        TessaronProcessor processor;
        ASSERT_EQ (processor.loadScala (readScalaText (file), file.getFileNameWithoutExtension()), "");
        EXPECT_EQ (processor.scalaNameCopy(), file.getFileNameWithoutExtension()
                                            + juce::String::fromUTF8 (" \xE2\x80\x93 ")
                                            + juce::String::fromUTF8 (description));
    }
}
