#include "tuning/AnaMarkFile.h"
#include "tuning/TuningExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
    constexpr double note0 = 8.1757989156437073336;
}

TEST (AnaMarkFile, EveryVersionReadsAsItsFormatDescribes)
{
    struct Case
    {
        const char* what;
        std::string text;
        std::function<double (int)> cents;   // every key's cents above `base`, from the format's rules
        double base = note0;
        std::string name = {};
    };

    const auto equal = [] (int k) { return 100.0 * k; };
    const auto raisedAs = [] (int pitchClass, double by) { return [=] (int k) { return 100.0 * k + (k % 12 == pitchClass ? by : 0.0); }; };

    const std::vector<Case> cases = {
        { "version 0: one note given, the rest 100 per key", "[Tuning]\nnote 69 = 6950\n",
          [] (int k) { return k == 69 ? 6950.0 : 100.0 * k; } },
        { "version 0: notes outside 0..127 are ignored", "[Tuning]\nnote 128 = 0\nnote -1 = 5\nnote 60 = 6000\n", equal },
        { "version 1: the example of the format (every E +12.5)", "[Exact Tuning]\nnote 4 = 412.5\nnote 12 = 1200\n", raisedAs (4, 12.5) },
        { "version 1: BaseFreq moves every key", "[Exact Tuning]\nBaseFreq = 10\nnote 50 = 5000\n", equal, 10.0 },
        { "version 1: a period of 300 cents from the highest note", "[Exact Tuning]\nnote 1 = 150\nnote 2 = 300\n",
          [] (int k) { return 150.0 * k; } },
        { "version 1: scientific notation, completion above the only note",
          "[Exact Tuning]\nnote 69 = 0.69125e4\n", [] (int k) { return 100.0 * k + (k >= 69 ? 12.5 : 0.0); } },
        { "exact tuning wins over the coarse one", "[Tuning]\nnote 69 = 7000\n[Exact Tuning]\nnote 12 = 1200.0\nnote 9 = 912.5\n",
          raisedAs (9, 12.5) },
        { "exact tuning wins when it comes first", "[Exact Tuning]\nnote 12 = 1200.0\nnote 9 = 912.5\n[Tuning]\nnote 69 = 7000\n",
          raisedAs (9, 12.5) },
        { "CR LF, comments, case and a byte-order mark",
          "\xEF\xBB\xBF; made by hand\r\n[EXACT tuning]\r\n; the period\r\nNOTE 2=300 ; comment\r\n  Note 1 = 150\r\n", [] (int k) { return 150.0 * k; } },
        { "version 2: the first of several scales, its name",
          "[Scale Begin]\nFormat = \"AnaMark-TUN\"\nFormatVersion = 200\n[Info]\nName = \"First; one\"\n"
          "[Functional Tuning]\nnote 1 = \"#>-1 % 150 ~2\"\n[Exact Tuning]\nnote 1 = 150\nnote 2 = 300\n[Scale End]\n"
          "[Scale Begin]\n[Info]\nName = \"Second\"\n[Exact Tuning]\nnote 1 = 110\n[Scale End]\n",
          [] (int k) { return 150.0 * k; }, note0, "First; one" },
    };

    for (const auto& c : cases)
    {
        const auto r = mt::parseAnaMark (c.text);
        ASSERT_TRUE (r.ok) << c.what << ": " << r.error;
        EXPECT_EQ (r.name, c.name) << c.what;
        for (int k = 0; k < 128; ++k)
            EXPECT_NEAR (r.frequencies[(std::size_t) k] / (c.base * std::exp2 (c.cents (k) / 1200.0)), 1.0, 1e-12) << c.what << ", key " << k;
    }

    // Absolute values worked out by hand.
    EXPECT_NEAR (mt::parseAnaMark ("[Tuning]\nnote 69 = 6950\n").frequencies[69], 452.89298412313656, 1e-9);
    EXPECT_NEAR (mt::parseAnaMark ("[Tuning]\n").frequencies[69], 440.0, 1e-9);
    EXPECT_NEAR (mt::parseAnaMark ("[Exact Tuning]\nBaseFreq = 10\nnote 50 = 5000\n").frequencies[50], 179.5939277294997, 1e-9);
}

TEST (AnaMarkFile, ProblemsAreOneGermanLineWithTheLineNumber)
{
    struct Case { const char* what; std::string text; std::string error; };
    const std::vector<Case> cases = {
        { "fraction in [Tuning]", "[Tuning]\nnote 69 = 6950.5\n", "Zeile 2: \"6950.5\" ist kein ganzzahliger Cent-Wert" },
        { "not a number", "[Exact Tuning]\n\nnote 1 = abc\n", "Zeile 3: \"abc\" ist kein Cent-Wert" },
        { "number with junk", "[Exact Tuning]\nnote 1 = 12x\n", "Zeile 2: \"12x\" ist kein Cent-Wert" },
        { "base frequency 0", "[Exact Tuning]\r\nBaseFreq = 0\r\n", "Zeile 2: \"0\" ist keine gültige Grundfrequenz" },
        { "bad note key", "; x\n[Exact Tuning]\nnote x = 5\n", "Zeile 3: \"note x\" ist kein Notenname (note 0 … note 127)" },
        { "no assignment", "[Exact Tuning]\njust text\n", "Zeile 2: \"just text\" ist keine Zuweisung (Schlüssel = Wert)" },
        { "unclosed section", "[Exact Tuning\n", "Zeile 1: \"[Exact Tuning\" ist keine gültige Abschnittsüberschrift" },
        { "empty", "", "Keine Tuning-Datei: weder [Tuning] noch [Exact Tuning] vorhanden" },
        { "only [Info]", "[Info]\nName = x\n", "Keine Tuning-Datei: weder [Tuning] noch [Exact Tuning] vorhanden" },
        { "only a functional tuning", "[Functional Tuning]\nnote 1 = \"#>-1 % 100 ~127\"\n",
          "Diese Tuning-Datei beschreibt ihre Stimmung nur funktional ([Functional Tuning]); das wird nicht gelesen" },
        { "a frequency beyond double", "[Exact Tuning]\nnote 127 = 1e7\n", "Note 127 hat keine darstellbare Frequenz" },
    };

    for (const auto& c : cases)
    {
        const auto r = mt::parseAnaMark (c.text);
        EXPECT_FALSE (r.ok) << c.what;
        EXPECT_EQ (r.error, c.error) << c.what;
    }
}

TEST (AnaMarkFile, ReadsWhatTheExporterWritesAsTheSameFrequencies)
{
    std::vector<double> nineteen;
    for (int k = 1; k <= 19; ++k)
        nineteen.push_back (k * 1201.0 / 19.0);
    mt::Tuning tuning;
    tuning.setScale (nineteen.data(), nineteen.size());
    tuning.rootFrequency = 250.0;

    const auto text = mt::anaMarkText (tuning, "Neunzehn");
    ASSERT_TRUE (text.has_value());
    const auto r = mt::parseAnaMark (*text);
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.name, "Neunzehn");
    for (int k = 0; k < 128; ++k)
        EXPECT_NEAR (r.frequencies[(std::size_t) k] / mt::keyPitch (tuning, k).frequency, 1.0, 1e-9) << "key " << k;
}
