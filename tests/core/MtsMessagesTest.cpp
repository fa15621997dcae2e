#include "tuning/MtsMessages.h"
#include "tuning/Tuning.h"
#include "tuning/TuningExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
    using Bytes = std::vector<unsigned char>;

    /** A start table that is not 12-TET, so that untouched keys are told apart from reset ones. */
    mt::KeyFrequencies startTable()
    {
        auto keys = mt::equalKeyFrequencies();
        for (auto& f : keys)
            f *= 1.01;
        return keys;
    }

    Bytes bulkDump (unsigned char header, bool withBank, unsigned char fill)
    {
        Bytes m { 0xf0, header, 0x00, 0x08, (unsigned char) (withBank ? 0x04 : 0x01) };
        if (withBank) m.push_back (0x02);          // bank
        m.push_back (0x05);                        // program
        for (char c : std::string ("Bulk Name       "))
            m.push_back ((unsigned char) c);
        for (int k = 0; k < 128; ++k)
        {
            m.push_back ((unsigned char) k);       // key k's 12-TET pitch, raised by fill/128 semitone
            m.push_back (fill);
            m.push_back (0x00);
        }
        m.push_back (0x00);                        // checksum: deliberately not the right one
        m.push_back (0xf7);
        return m;
    }

    Bytes joined (Bytes first, const Bytes& second)
    {
        for (const auto b : second)   // (insert trips a false array-bounds warning of GCC 12 here)
            first.push_back (b);
        return first;
    }

    void expectTable (const mt::KeyFrequencies& actual, const mt::KeyFrequencies& expected, const char* what)
    {
        for (std::size_t k = 0; k < 128; ++k)
            EXPECT_NEAR (actual[k] / expected[k], 1.0, 1e-12) << what << ", key " << k;
    }
}

TEST (MtsMessages, EachFormWithTheTableItLeaves)
{
    struct Case
    {
        const char* what;
        Bytes message;
        mt::MtsKind kind;
        std::vector<std::pair<int, double>> changed;   // keys whose frequency the message sets
    };

    const double cSharp4 = 277.182630976872;           // word 3D 00 00
    const double halfAboveC4 = 269.29177952702423;     // word 3C 40 00

    const std::vector<Case> cases = {
        { "single note, real-time, all devices", { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 0x3d, 0x00, 0x00, 0xf7 },
          mt::MtsKind::realTime, { { 60, cSharp4 } } },
        { "single note, device 5, second change 7F 7F 7F", { 0xf0, 0x7f, 0x05, 0x08, 0x02, 0x00, 0x02, 60, 0x3c, 0x40, 0x00, 61, 0x7f, 0x7f, 0x7f, 0xf7 },
          mt::MtsKind::realTime, { { 60, halfAboveC4 } } },
        { "single note with bank, non-real-time", { 0xf0, 0x7e, 0x10, 0x08, 0x07, 0x01, 0x00, 0x01, 0, 0x3d, 0x00, 0x00, 0xf7 },
          mt::MtsKind::nonRealTime, { { 0, cSharp4 } } },
        { "without the F0 F7 framing", { 0x7f, 0x00, 0x08, 0x02, 0x00, 0x01, 127, 0x3d, 0x00, 0x00 },
          mt::MtsKind::realTime, { { 127, cSharp4 } } },
        { "truncated: two changes announced, one there", { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x02, 60, 0x3d, 0x00, 0x00, 0xf7 },
          mt::MtsKind::none, {} },
        { "over-long: a byte after the change", { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 0x3d, 0x00, 0x00, 0x00, 0xf7 },
          mt::MtsKind::none, {} },
        { "a status byte among the data", { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 0x3d, 0x80, 0x00, 0xf7 },
          mt::MtsKind::none, {} },
        { "a bulk dump request is no change", { 0xf0, 0x7e, 0x7f, 0x08, 0x00, 0x00, 0xf7 }, mt::MtsKind::none, {} },
        { "not universal (manufacturer 43)", { 0xf0, 0x43, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 0x3d, 0x00, 0x00, 0xf7 },
          mt::MtsKind::none, {} },
        { "not a tuning message (sub-ID 09)", { 0xf0, 0x7f, 0x7f, 0x09, 0x02, 0x00, 0x01, 60, 0x3d, 0x00, 0x00, 0xf7 },
          mt::MtsKind::none, {} },
        { "scale/octave with an empty channel mask", { 0xf0, 0x7e, 0x7f, 0x08, 0x08, 0, 0, 0, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 74, 0xf7 },
          mt::MtsKind::none, {} },
        { "empty", {}, mt::MtsKind::none, {} },
    };

    for (const auto& c : cases)
    {
        auto keys = startTable();
        EXPECT_EQ (mt::applyMtsMessage (c.message.data(), c.message.size(), keys), c.kind) << c.what;

        auto expected = startTable();
        for (const auto& [key, hz] : c.changed)
            expected[(std::size_t) key] = hz;
        expectTable (keys, expected, c.what);
    }
}

TEST (MtsMessages, BulkDumpsTakeEveryKeyAndTheName)
{
    for (const bool withBank : { false, true })
    {
        // Each key k gets word k 40 00: half a semitone above its own 12-TET pitch.
        auto keys = startTable();
        mt::MtsName name;
        auto message = bulkDump (0x7e, withBank, 0x40);
        EXPECT_EQ (mt::applyMtsMessage (message.data(), message.size(), keys, &name), mt::MtsKind::nonRealTime)
            << "a wrong checksum is still taken";
        EXPECT_TRUE (name.present);
        EXPECT_STREQ (name.text.data(), "Bulk Name");
        EXPECT_NEAR (keys[60], 269.29177952702423, 1e-9);
        EXPECT_NEAR (keys[69], 452.8929841231365, 1e-9);

        // One byte short is ignored whole.
        auto shortKeys = startTable();
        message.erase (message.end() - 2);
        EXPECT_EQ (mt::applyMtsMessage (message.data(), message.size(), shortKeys), mt::MtsKind::none);
        expectTable (shortKeys, startTable(), "truncated bulk dump");
    }
}

TEST (MtsMessages, ScaleOctaveTuningRetunesEveryKeyFromEqualTemperament)
{
    // C +10 cents (1-byte form), A +50 cents (2-byte form: 0x3000 is 4096 above the centre 0x2000).
    Bytes oneByte { 0xf0, 0x7f, 0x7f, 0x08, 0x08, 0x00, 0x00, 0x01 };
    Bytes twoByte { 0xf0, 0x7e, 0x00, 0x08, 0x09, 0x02, 0x00, 0x00 };
    for (int pc = 0; pc < 12; ++pc)
    {
        oneByte.push_back (pc == 0 ? 74 : 64);
        twoByte.push_back (pc == 9 ? 0x60 : 0x40);
        twoByte.push_back (0x00);
    }
    oneByte.push_back (0xf7);
    twoByte.push_back (0xf7);

    auto keys = startTable();
    EXPECT_EQ (mt::applyMtsMessage (oneByte.data(), oneByte.size(), keys), mt::MtsKind::realTime);
    EXPECT_NEAR (keys[60], 263.1411467822288, 1e-9);
    EXPECT_NEAR (keys[61], 277.182630976872, 1e-9);     // back to 12-TET, not the start table
    EXPECT_NEAR (keys[72], 2.0 * 263.1411467822288, 1e-9);

    keys = startTable();
    EXPECT_EQ (mt::applyMtsMessage (twoByte.data(), twoByte.size(), keys), mt::MtsKind::nonRealTime);
    EXPECT_NEAR (keys[69], 452.8929841231365, 1e-9);
    EXPECT_NEAR (keys[57], 452.8929841231365 / 2.0, 1e-9);
    EXPECT_NEAR (keys[60], 261.6255653005986, 1e-9);
}

TEST (MtsMessages, SyxFileRoundTripsTheExportersBulkDump)
{
    std::vector<double> nineteen;
    for (int k = 1; k <= 19; ++k)
        nineteen.push_back (k * 1200.0 / 19.0);
    mt::Tuning tuning;
    tuning.setScale (nineteen.data(), nineteen.size());

    const auto dump = mt::mtsBulkDump (tuning, "19-EDO");
    const auto result = mt::parseSyx (dump, startTable());
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.name, "19-EDO");

    // The word's resolution is 100/16384 cent; rounded, half of that.
    for (int k = 0; k < 128; ++k)
        EXPECT_NEAR (1200.0 * std::log2 (result.frequencies[(std::size_t) k] / mt::keyPitch (tuning, k).frequency), 0.0,
                     0.5 * 100.0 / 16384.0 + 1e-9) << "key " << k;
}

TEST (MtsMessages, SyxFilesApplyInOrderAndReportTheFirstBadByte)
{
    const Bytes dump = bulkDump (0x7e, false, 0x00);        // every key at its 12-TET pitch
    const Bytes single { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 0x3d, 0x00, 0x00, 0xf7 };

    const auto result = mt::parseSyx (joined (dump, single), startTable());
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_NEAR (result.frequencies[60], 277.182630976872, 1e-9);
    EXPECT_NEAR (result.frequencies[61], 277.182630976872, 1e-9);
    EXPECT_NEAR (result.frequencies[69], 440.0, 1e-9);

    struct Case { const char* what; Bytes bytes; std::string error; };
    const std::vector<Case> cases = {
        { "empty", {}, "Keine SysEx-Datei: die Datei ist leer" },
        { "junk before the first message", { 0x00, 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 0x3d, 0x00, 0x00, 0xf7 },
          "Byte 0: hier beginnt keine SysEx-Nachricht (F0 erwartet)" },
        { "the last message without F7", { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 0x3d, 0x00, 0x00 },
          "Byte 0: die Nachricht endet nicht mit F7" },
        { "a second F0 before the F7", { 0xf0, 0x7f, 0x7f, 0x08, 0xf0, 0x7f, 0xf7 }, "Byte 0: die Nachricht endet nicht mit F7" },
    };
    for (const auto& c : cases)
    {
        const auto r = mt::parseSyx (c.bytes, startTable());
        EXPECT_FALSE (r.ok) << c.what;
        EXPECT_EQ (r.error, c.error) << c.what;
    }

    const auto bad = mt::parseSyx (joined (single, { 0xf0, 0x43, 0x10, 0x00, 0xf7 }), startTable());
    EXPECT_FALSE (bad.ok);
    EXPECT_EQ (bad.error, "Byte 12: keine gültige Stimmungsnachricht (MTS)");
}
