#include "ScalaTexts.h"
#include "tuning/ScalaFile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <random>

using namespace scalatexts;

namespace
{
    const double fifth = 1200.0 * std::log2 (1.5);

    /** strtod in the "C" locale, whatever the process locale is: the reference. */
    double cStrtod (const std::string& s, bool& read)
    {
        static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
        char* end = nullptr;
        const double v = strtod_l (s.c_str(), &end, cLocale);
        read = end != s.c_str();
        return v;
    }
}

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

    std::mt19937 random (42);
    const auto below = [&random] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };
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
                    text[(size_t) below ((int) text.size())] = (char) below (256);
            }
        }
    }
}
