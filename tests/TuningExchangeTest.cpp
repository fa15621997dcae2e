// The tuning exchange: Scala keyboard mappings read and applied, and the tuning written
// as .scl + .kbm, AnaMark .tun, an MTS bulk dump and a table, in-process and through
// the built tessaron-tuning and tessaron-render.

#include "AudioAnalysis.h"
#include "ChildProgram.h"
#include "KeyboardMappingSetup.h"
#include "ProcessorHarness.h"
#include "ProcessorSetup.h"
#include "state/ScalaFileIO.h"
#include "SharedTestData.h"
#include "TempFolder.h"
#include "TuningFiles.h"
#include "tuning/KeyboardMapping.h"
#include "tuning/ScalaFile.h"
#include "tuning/TuningExport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr double note0Hz = 8.1757989156437073336;   // MIDI note 0 at A4 = 440 Hz

double centsBetween (double f, double reference) { return 1200.0 * std::log2 (f / reference); }

/** The header of a .kbm text with the given values, comments as Scala writes them. */
std::string kbmText (const std::string& size, const std::string& first, const std::string& last,
                     const std::string& middle, const std::string& reference, const std::string& hz,
                     const std::string& octave, const std::vector<std::string>& entries)
{
    std::string t = "! test.kbm\n!\n! Size of map:\n" + size + "\n! First MIDI note number to retune:\n" + first
                  + "\n! Last MIDI note number to retune:\n" + last + "\n! Middle note:\n" + middle
                  + "\n! Reference note:\n" + reference + "\n! Frequency:\n" + hz + "\n! Formal octave:\n" + octave
                  + "\n! Mapping.\n";
    for (const auto& e : entries)
        t += e + "\n";
    return t;
}

//==============================================================================
// The Scala rules, written out here as the oracle the processor is checked against.

/** Cents of a degree counted across periods, for a scale in setscale form. */
double scalaDegreeCents (const std::vector<double>& scale, long long degree)
{
    const auto n = (long long) scale.size();
    const auto periods = mt::floorDiv (degree, n);
    const auto j = degree - periods * n;
    return (double) periods * scale.back() + (j == 0 ? 0.0 : scale[(size_t) (j - 1)]);
}

/** The degree a key plays by the Scala rules, or nothing for an unmapped key. */
std::optional<long long> scalaDegree (const mt::KeyboardMapping& m, int key, int scaleSize, bool ignoreRange = false)
{
    if (! ignoreRange && (key < m.firstNote || key > m.lastNote))
        return std::nullopt;
    const long long r = key - m.middleNote;
    if (m.mapSize == 0)
        return r;
    const long long repeats = mt::floorDiv (r, m.mapSize);
    const auto index = (size_t) (r - repeats * m.mapSize);
    if (index >= m.entries.size() || m.entries[index] == mt::mutedKey)
        return std::nullopt;
    return m.entries[index] + repeats * (m.formalOctave == 0 ? scaleSize : m.formalOctave);
}

/** Every key's frequency by the Scala rules; nothing for unmapped keys. */
std::array<std::optional<double>, 128> scalaFrequencies (const std::vector<double>& scale, const mt::KeyboardMapping& m)
{
    const int n = (int) scale.size();
    const double referenceCents = scalaDegreeCents (scale, *scalaDegree (m, m.referenceNote, n, true));
    std::array<std::optional<double>, 128> hz;
    for (int k = 0; k < 128; ++k)
        if (const auto d = scalaDegree (m, k, n))
            hz[(size_t) k] = m.referenceFrequency * std::pow (2.0, (scalaDegreeCents (scale, *d) - referenceCents) / 1200.0);
    return hz;
}

std::vector<double> readScale (const juce::File& file)
{
    const auto result = mt::parseScala (file.loadFileAsString().toStdString());
    EXPECT_TRUE (result.ok) << file.getFullPathName() << ": " << result.error;
    return result.cents;
}

mt::KeyboardMapping readMapping (const juce::File& file)
{
    const auto result = mt::parseKeyboardMapping (file.loadFileAsString().toStdString());
    EXPECT_TRUE (result.ok) << file.getFullPathName() << ": " << result.error;
    return result.mapping;
}

mt::Tuning tuningOf (const TessaronProcessor& processor)
{
    mt::Tuning t;
    processor.buildTuning (t, false);
    return t;
}

juce::String configure (TessaronProcessor& processor, const juce::File& scl, const juce::File& kbm,
                        std::vector<std::pair<juce::String, double>> sets = {})
{
    render::RenderOptions options;
    options.scalaFile = scl;
    options.keyboardMappingFile = kbm;
    options.sets = std::move (sets);
    return render::configureProcessor (processor, options);
}

/** Plays one key on a sine voice and measures it; 0 when it stayed silent. */
double playedFrequency (ProcessorHarness& h, int key)
{
    const int start = h.position();
    h.render (0.3, ProcessorHarness::noteOn (key));
    h.render (0.05, ProcessorHarness::noteOff (key));
    // From 0.1 s: by then the output's DC blocker has settled from the note's onset.
    const int from = start + h.samplesFor (0.1), to = start + h.samplesFor (0.3);
    if (analysis::rms (h.channel (0), from, to) < 1.0e-4)
        return 0.0;
    return analysis::frequencyByZeroCrossings (h.channel (0), from, to, h.rate);
}

//==============================================================================
ProgramRun runTuning (const juce::StringArray& arguments, bool readStdout = false)
{
    return runProgram (TESSARON_TUNING_PATH, arguments, readStdout);
}
}

//==============================================================================
TEST (KeyboardMappingReader, ReadsHeaderEntriesAndTheDegreeOfEveryKey)
{
    // Comments, blank lines in the header, CR LF, labels after a value, "x", omitted tail.
    const std::string text = "! mine.kbm\r\n!\r\n5\r\n\r\n10\r\n100   ! last\r\n60\r\n62\r\n441.5\r\n7\r\n! Mapping.\r\n"
                             "0\r\nx\r\n2\r\n4\r\n";
    const auto result = mt::parseKeyboardMapping (text);
    ASSERT_TRUE (result.ok) << result.error;
    const auto& m = result.mapping;
    EXPECT_EQ (m.mapSize, 5);
    EXPECT_EQ (m.firstNote, 10);
    EXPECT_EQ (m.lastNote, 100);
    EXPECT_EQ (m.middleNote, 60);
    EXPECT_EQ (m.referenceNote, 62);
    EXPECT_DOUBLE_EQ (m.referenceFrequency, 441.5);
    EXPECT_EQ (m.formalOctave, 7);
    EXPECT_EQ (m.entries, (std::vector<int> { 0, mt::mutedKey, 2, 4 }));

    const std::map<int, long long> expected {
        { 60, 0 }, { 61, mt::mutedKey }, { 62, 2 }, { 63, 4 }, { 64, mt::mutedKey },   // the omitted fifth entry
        { 65, 7 }, { 67, 9 }, { 59, mt::mutedKey }, { 58, -3 }, { 55, -7 },            // repeats up and down
        { 100, 56 }, { 101, mt::mutedKey }, { 10, -70 }, { 9, mt::mutedKey },           // the range's edges
    };
    for (const auto& [key, degree] : expected)
        EXPECT_EQ (m.degreeForKey (key, 12), degree) << "key " << key;

    // Formal octave 0 repeats by the scale's size; map size 0 is linear.
    auto linear = m;
    linear.formalOctave = 0;
    EXPECT_EQ (linear.degreeForKey (65, 12), 12);
    linear.mapSize = 0;
    EXPECT_EQ (linear.degreeForKey (61, 12), 1);
    EXPECT_EQ (linear.degreeForKey (40, 12), -20);
}

TEST (KeyboardMappingReader, RefusesEachMalformedTextWithItsLine)
{
    const std::vector<std::string> twelve { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11" };
    struct Case { const char* what; std::string text; const char* message; };
    const Case cases[] = {
        { "empty", "", "Zeile 1: Die Datei endet vor der Größe der Belegung" },
        { "too few lines", "! x\n12\n0\n127\n60\n69\n", "Zeile 7: Die Datei endet vor der Bezugsfrequenz" },
        { "map size not an integer", kbmText ("12.5", "0", "127", "60", "69", "440", "12", twelve),
          "Zeile 4: Die Größe der Belegung \"12.5\" ist keine ganze Zahl von 0 bis 4096" },
        { "map size a word", kbmText ("twelve", "0", "127", "60", "69", "440", "12", twelve),
          "Zeile 4: Die Größe der Belegung \"twelve\" ist keine ganze Zahl von 0 bis 4096" },
        { "a note beyond 127", kbmText ("12", "0", "128", "60", "69", "440", "12", twelve),
          "Zeile 8: Die letzte Taste \"128\" ist keine MIDI-Note von 0 bis 127" },
        { "last below first", kbmText ("12", "70", "20", "60", "69", "440", "12", twelve),
          "Zeile 8: Die letzte Taste 20 liegt unter der ersten Taste 70" },
        { "frequency 0", kbmText ("12", "0", "127", "60", "69", "0", "12", twelve),
          "Zeile 14: Die Bezugsfrequenz \"0\" ist keine Zahl über 0 Hz" },
        { "negative frequency", kbmText ("12", "0", "127", "60", "69", "-440.0", "12", twelve),
          "Zeile 14: Die Bezugsfrequenz \"-440.0\" ist keine Zahl über 0 Hz" },
        { "frequency with a comma", kbmText ("12", "0", "127", "60", "69", "440,5", "12", twelve),
          "Zeile 14: Die Bezugsfrequenz \"440,5\" ist keine Zahl über 0 Hz" },
        { "negative formal octave", kbmText ("12", "0", "127", "60", "69", "440", "-1", twelve),
          "Zeile 16: Die Stufe der formalen Oktave \"-1\" ist keine ganze Zahl von 0 bis 100000" },
        { "entry neither number nor x", kbmText ("3", "0", "127", "60", "69", "440", "12", { "0", "y", "2" }),
          "Zeile 19: Der Eintrag \"y\" ist weder eine Stufe noch \"x\"" },
        { "fractional entry", kbmText ("3", "0", "127", "60", "69", "440", "12", { "0", "1.5", "2" }),
          "Zeile 19: Der Eintrag \"1.5\" ist weder eine Stufe noch \"x\"" },
        { "x on the reference key", kbmText ("12", "0", "127", "60", "69", "440", "12",
                                             { "0", "1", "2", "3", "4", "5", "6", "7", "8", "x" }),
          "Zeile 27: Die Bezugstaste 69 ist mit \"x\" unbelegt" },
        { "reference key's entry left out", kbmText ("12", "0", "127", "60", "69", "440", "12", { "0", "1" }),
          "Zeile 12: Die Bezugstaste 69 hat keinen Eintrag in der Belegung" },
        { "blank line between entries", kbmText ("3", "0", "127", "60", "60", "440", "12", { "0", "", "2" }),
          "Zeile 19: Leerzeile in der Belegung (eine unbelegte Taste wird mit \"x\" angegeben)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = mt::parseKeyboardMapping (c.text);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, c.message);
    }
}

TEST (KeyboardMappingReader, ReadsNumbersAlikeUnderACommaLocale)
{
    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE.UTF-8 locale installed";

    const auto result = mt::parseKeyboardMapping (kbmText ("0", "0", "127", "60", "69", "432.25", "0", {}));
    std::setlocale (LC_NUMERIC, saved.c_str());
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_DOUBLE_EQ (result.mapping.referenceFrequency, 432.25);
}

//==============================================================================
TEST (TuningLibraryMappings, MalformedFilesAreRefusedWithTheirLine)
{
    REQUIRE_SHARED_TEST_DATA (library, "scala/tuning-library");

    const std::pair<const char*, const char*> refused[] = {
        { "bad/blank-line.kbm", "Zeile 27: Leerzeile in der Belegung (eine unbelegte Taste wird mit \"x\" angegeben)" },
        { "bad/empty-bad.kbm", "Zeile 16: Die Datei endet vor der Stufe der formalen Oktave" },
        { "bad/garbage-key.kbm", "Zeile 26: Der Eintrag \"garbage\" ist weder eine Stufe noch \"x\"" },
        { "mapping-whitekeys-from-59-a440.kbm", "Zeile 25: Die Bezugstaste 69 ist mit \"x\" unbelegt" },
        { "mapping-whitekeysalt-from-59-a440.kbm", "Zeile 31: Die Bezugstaste 69 ist mit \"x\" unbelegt" },
    };

    for (const auto& [name, message] : refused)
    {
        SCOPED_TRACE (name);
        const auto result = mt::parseKeyboardMapping (library.getChildFile (name).loadFileAsString().toStdString());
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, message);

        // Refused as a whole: the processor keeps what it had.
        TessaronProcessor processor;
        const auto before = tuningOf (processor);
        const auto error = configure (processor, {}, library.getChildFile (name));
        EXPECT_TRUE (error.contains (message)) << error;
        EXPECT_EQ (tuningOf (processor).keyMap, before.keyMap);
        EXPECT_EQ (processor.plainValue (Param::layout), 0.0f);
    }

    // Trailing blank lines are harmless, and the format lets the last entries be left
    // out: missing-note.kbm's eleven entries map twelve keys with the twelfth unmapped.
    for (const char* name : { "bad/empty-extra.kbm", "bad/extraline-long.kbm", "bad/missing-note.kbm" })
        EXPECT_TRUE (mt::parseKeyboardMapping (library.getChildFile (name).loadFileAsString().toStdString()).ok) << name;

    const auto missing = readMapping (library.getChildFile ("bad/missing-note.kbm"));
    EXPECT_EQ (missing.degreeForKey (67, 12), 8);
    EXPECT_EQ (missing.degreeForKey (71, 12), mt::mutedKey);
}

TEST (TuningLibraryMappings, EveryMappingPlaysTheScalaPitches)
{
    REQUIRE_SHARED_TEST_DATA (library, "scala/tuning-library");

    const std::vector<juce::String> scales { "12-intune.scl", "31edo.scl", "zeus22.scl", "carlos-alpha.scl", "ED3-17.scl" };
    const auto mappings = library.findChildFiles (juce::File::findFiles, true, "*.kbm");
    ASSERT_EQ (mappings.size(), 38);

    int applied = 0, rendered = 0, silentChecked = 0;
    double worstRendered = 0.0;
    for (int i = 0; i < mappings.size(); ++i)
    {
        const auto& kbmFile = mappings[i];
        const auto parsed = mt::parseKeyboardMapping (kbmFile.loadFileAsString().toStdString());
        if (! parsed.ok)
            continue;   // the refused ones, above
        const auto& m = parsed.mapping;

        // The scales beside the mapping (its own folder's) and the common ones.
        auto scaleFiles = kbmFile.getParentDirectory() == library ? juce::Array<juce::File>()
                                                                  : kbmFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.scl");
        scaleFiles.removeIf ([] (const juce::File& f) { return ! mt::parseScala (f.loadFileAsString().toStdString()).ok; });
        for (const auto& s : scales)
            scaleFiles.add (library.getChildFile (s));

        for (int s = 0; s < scaleFiles.size(); ++s)
        {
            SCOPED_TRACE (kbmFile.getRelativePathFrom (library) + " on " + scaleFiles[s].getFileName());
            const auto scale = readScale (scaleFiles[s]);
            const auto expected = scalaFrequencies (scale, m);

            ProcessorHarness h;
            ASSERT_EQ (configure (h.processor, scaleFiles[s], kbmFile), "");
            ++applied;
            const auto t = tuningOf (h.processor);
            EXPECT_EQ (t.layout, mt::keyMapLayout);
            EXPECT_EQ (h.processor.plainValue (Param::a4), 440.0f);

            // The model: every key muted or at its pitch, within half the fine-tuning step.
            for (int k = 0; k < 128; ++k)
            {
                const auto p = mt::keyPitch (t, k);
                ASSERT_EQ (p.muted, ! expected[(size_t) k].has_value()) << "key " << k;
                if (! p.muted)
                {
                    ASSERT_NEAR (centsBetween (p.frequency, *expected[(size_t) k]), 0.0, 0.0501) << "key " << k;
                }
            }

            // The reference key, sounding or not, is at its frequency.
            const auto referenceStep = t.keyMap[(size_t) m.referenceNote];
            if (referenceStep != mt::mutedKey)
            {
                EXPECT_NEAR (centsBetween (t.frequencyForStep (referenceStep), m.referenceFrequency), 0.0, 0.0501);
            }

            // Rendered: on one scale per mapping, the keys at the map's edges, its middle,
            // the reference, an "x", and keys a repeat away.
            if (s != 0)
                continue;

            h.setPureSine();
            h.set (Param::attack, 0.001f);
            h.set (Param::release, 0.001f);
            h.prepare();

            std::vector<int> keys { m.firstNote, m.lastNote, m.middleNote, m.referenceNote, m.middleNote - 1 };
            if (m.mapSize > 0)
            {
                keys.insert (keys.end(), { m.middleNote + m.mapSize, m.middleNote - m.mapSize, m.middleNote + m.mapSize - 1 });
                for (size_t e = 0; e < m.entries.size(); ++e)
                    if (m.entries[e] == mt::mutedKey)
                        keys.push_back (m.middleNote + (int) e);
            }

            for (const int key : keys)
            {
                if (key < 0 || key > 127)
                    continue;
                const auto& hz = expected[(size_t) key];
                if (hz && (*hz < 40.0 || *hz > 5000.0))
                    continue;   // beyond what a short note measures well
                const double measured = playedFrequency (h, key);
                if (! hz)
                {
                    EXPECT_EQ (measured, 0.0) << "key " << key << " should be silent";
                    ++silentChecked;
                    continue;
                }
                EXPECT_NEAR (centsBetween (measured, *hz), 0.0, 0.5) << "key " << key << ": " << measured << " Hz, expected " << *hz;
                worstRendered = std::max (worstRendered, std::abs (centsBetween (measured, *hz)));
                ++rendered;
            }
        }
    }

    RecordProperty ("renderedKeys", rendered);
    RecordProperty ("worstRenderedCents", juce::String (worstRendered, 4).toStdString());
    EXPECT_GE (applied, 33 * 5);
    EXPECT_GT (rendered, 100);
    EXPECT_GT (silentChecked, 5);
}

TEST (KeyboardMappingPlacement, ReachesFarFrequenciesByWholePeriodsAndRefusesADegeneratePeriod)
{
    mt::Tuning t;   // 12-TET
    mt::KeyboardMapping m;
    m.mapSize = 0;
    m.middleNote = 0;          // key 0 plays degree 0: the root would be key 0, below C1
    m.referenceNote = 60;
    m.referenceFrequency = 261.6255653005986;

    auto placement = mt::placeReference (t, 440.0, m);
    ASSERT_TRUE (placement.ok);
    EXPECT_EQ (placement.rootNote, 24);       // the nearest root key in range
    EXPECT_NEAR (placement.fine, 0.0, 1e-9);
    EXPECT_EQ (placement.keyMap[24], 0);      // two periods moved, every pitch kept
    EXPECT_EQ (placement.keyMap[60], 36);

    // A period stretched to nothing cannot be moved by.
    t.stretch = -1200.0 + 1e-9;
    m.referenceFrequency = 20000.0;
    EXPECT_FALSE (mt::placeReference (t, 440.0, m).ok);
}

//==============================================================================
TEST (TuningRoundTrip, SclAndKbmReproduceEveryKeyOfEverySystemAndLayout)
{
    TempFolder temp;
    int compared = 0;

    for (int system = 0; system < mt::numSystems; ++system)
        for (int layout = 0; layout < 3; ++layout)
        {
            SCOPED_TRACE ("system " + juce::String (system) + ", layout " + juce::String (layout));
            TessaronProcessor original;
            original.setPlainValueNotifyingHost (Param::system, (float) system);
            original.setPlainValueNotifyingHost (Param::divisions, 19.0f);
            original.setPlainValueNotifyingHost (Param::stretch, system % 2 == 0 ? 7.3f : -4.1f);
            original.setPlainValueNotifyingHost (Param::transpose, system % 3 == 0 ? 2.0f : -3.0f);
            original.setPlainValueNotifyingHost (Param::root, 31.0f);   // G3
            original.setPlainValueNotifyingHost (Param::fine, 12.3f);
            original.setPlainValueNotifyingHost (Param::layout, (float) layout);
            if (layout == mt::keyMapLayout)
            {
                original.fillKeyMap (TessaronProcessor::KeyMapFill::WhiteKeys);
                original.setKeyMapEntry (64, 40);        // far above its neighbours
                original.setKeyMapEntry (65, mt::mutedKey);
            }

            const auto scl = temp["round.scl"], kbm = temp["round.kbm"];
            for (const auto& [format, file] : { std::pair { exchange::ExportFormat::scl, scl }, std::pair { exchange::ExportFormat::kbm, kbm } })
            {
                const auto content = exchange::tuningFile (original, format);
                ASSERT_EQ (content.error, "");
                ASSERT_TRUE (file.replaceWithData (content.bytes.getData(), content.bytes.getSize()));
            }

            TessaronProcessor copy;
            ASSERT_EQ (configure (copy, scl, kbm), "");

            const auto a = tuningOf (original), b = tuningOf (copy);
            for (int k = 0; k < 128; ++k)
            {
                const auto p = mt::keyPitch (a, k), q = mt::keyPitch (b, k);
                ASSERT_EQ (p.muted, q.muted) << "key " << k;
                if (! p.muted)
                {
                    ASSERT_NEAR (centsBetween (q.frequency, p.frequency), 0.0, 0.001) << "key " << k;
                    ++compared;
                }
            }
        }

    EXPECT_GT (compared, 25 * 3 * 100);
}

TEST (TuningRoundTrip, KeepsTheReferencePitchOfTheReadingProcessor)
{
    TempFolder temp;
    TessaronProcessor original;
    original.setPlainValueNotifyingHost (Param::system, (float) mt::System::werckmeister3);
    original.setPlainValueNotifyingHost (Param::a4, 415.0f);
    original.setPlainValueNotifyingHost (Param::layout, 1.0f);

    for (const auto& [format, name] : { std::pair { exchange::ExportFormat::scl, "w.scl" }, std::pair { exchange::ExportFormat::kbm, "w.kbm" } })
    {
        const auto content = exchange::tuningFile (original, format);
        temp[name].replaceWithData (content.bytes.getData(), content.bytes.getSize());
    }

    TessaronProcessor copy;
    ASSERT_EQ (configure (copy, temp["w.scl"], temp["w.kbm"], { { "a4", 415.0 } }), "");
    EXPECT_EQ (copy.plainValue (Param::a4), 415.0f);
    const auto a = tuningOf (original), b = tuningOf (copy);
    for (int k = 0; k < 128; ++k)
        ASSERT_NEAR (centsBetween (mt::keyPitch (b, k).frequency, mt::keyPitch (a, k).frequency), 0.0, 0.001) << "key " << k;
}

//==============================================================================
namespace
{
/** Partch 43 with stretch, transposition and an own map with muted keys, as the voices play it. */
struct ExportFixture : ::testing::Test
{
    void SetUp() override
    {
        h.set (Param::system, (float) mt::System::partch43);
        h.set (Param::stretch, 5.5f);
        h.set (Param::fine, -20.0f);
        h.processor.fillKeyMap (TessaronProcessor::KeyMapFill::WhiteKeys);
        h.set (Param::transpose, 3.0f);
        h.render (64);   // the live tuning follows
    }

    const mt::Tuning& live() const { return h.processor.liveTuning(); }
    bool liveMuted (int k) const { return live().keyMap[(size_t) k] == mt::mutedKey; }
    double liveHz (int k) const { return live().frequencyForStep (live().stepForNote (k)); }

    std::string exported (exchange::ExportFormat format)
    {
        const auto content = exchange::tuningFile (h.processor, format);
        EXPECT_EQ (content.error, "");
        return std::string ((const char*) content.bytes.getData(), content.bytes.getSize());
    }

    ProcessorHarness h;
};
}

TEST_F (ExportFixture, TunAndTableGiveTheLiveTuningsFrequencies)
{
    const auto tun = exported (exchange::ExportFormat::tun);
    EXPECT_NE (tun.find ("\r\n[Exact Tuning]\r\nbasefreq = 8.1757989156437073336\r\n"), std::string::npos);
    EXPECT_NE (tun.find ("\r\n[Scale End]\r\n"), std::string::npos);

    // [Exact Tuning] cents above note 0's frequency, and [Tuning] whole cents.
    std::map<int, double> exact, whole;
    std::istringstream lines (tun);
    std::string line, section;
    while (std::getline (lines, line))
    {
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        if (! line.empty() && line.front() == '[')
            section = line;
        int key = 0;
        double cents = 0.0;
        if (std::sscanf (line.c_str(), "note %d = %lf", &key, &cents) == 2)
            (section == "[Exact Tuning]" ? exact : whole)[key] = cents;
    }
    ASSERT_EQ (exact.size(), 128u);
    ASSERT_EQ (whole.size(), 128u);
    for (int k = 0; k < 128; ++k)
    {
        EXPECT_NEAR (centsBetween (note0Hz * std::pow (2.0, exact[k] / 1200.0), liveHz (k)), 0.0, 0.0001) << "key " << k;
        EXPECT_NEAR (whole[k], exact[k], 0.5) << "key " << k;
    }
    EXPECT_NE (tun.find ("; Keys muted in Tessaron (this format cannot mute a key): 1 3 6 8 10 13"), std::string::npos);

    const auto table = exported (exchange::ExportFormat::table);
    std::istringstream rows (table);
    std::getline (rows, line);
    EXPECT_EQ (line, "Partch 43, Spreizung +5.5 ct");
    std::getline (rows, line);
    int seen = 0;
    while (std::getline (rows, line))
    {
        std::istringstream row (line);
        int key = -1;
        std::string note, step, cents, hz;
        row >> key >> note >> step >> cents >> hz;
        ASSERT_EQ (note, mt::noteName (key));
        if (liveMuted (key))
            EXPECT_EQ (step + cents + hz, "x--") << line;
        else
        {
            EXPECT_EQ (std::stoi (step), live().stepForNote (key));
            EXPECT_NEAR (std::stod (cents), live().centsForStep (live().stepForNote (key)), 0.00005);
            EXPECT_NEAR (centsBetween (std::stod (hz), liveHz (key)), 0.0, 0.001) << line;
        }
        ++seen;
    }
    EXPECT_EQ (seen, 128);
}

TEST_F (ExportFixture, SyxIsA408ByteBulkDumpThatDecodesWithinMtsResolution)
{
    const auto syx = exported (exchange::ExportFormat::syx);
    ASSERT_EQ (syx.size(), 408u);
    const auto byte = [&] (size_t i) { return (unsigned char) syx[i]; };

    EXPECT_EQ (syx.substr (0, 6), std::string ("\xF0\x7E\x7F\x08\x01\x00", 6));
    EXPECT_EQ (syx.substr (6, 16), "Partch 43, Sprei");
    EXPECT_EQ (byte (407), 0xF7);

    unsigned char checksum = 0;
    for (size_t i = 1; i < 406; ++i)
        checksum ^= byte (i);
    EXPECT_EQ (byte (406), checksum & 0x7F);

    for (int k = 0; k < 128; ++k)
    {
        const size_t at = 22 + 3 * (size_t) k;
        ASSERT_LT (byte (at) | byte (at + 1) | byte (at + 2), 0x80);
        if (liveMuted (k))
        {
            EXPECT_EQ (syx.substr (at, 3), "\x7F\x7F\x7F") << "key " << k;
            continue;
        }
        const double semitones = byte (at) + (byte (at + 1) * 128 + byte (at + 2)) / 16384.0;
        const double hz = note0Hz * std::pow (2.0, semitones / 12.0);
        const double expected = juce::jlimit (note0Hz, note0Hz * std::pow (2.0, (127.0 + 16382.0 / 16384.0) / 12.0), liveHz (k));
        EXPECT_LE (std::abs (centsBetween (hz, expected)), 100.0 / 16384.0 / 2.0 + 1e-9) << "key " << k;
    }
}

TEST (MtsFrequencyWord, RoundsToTheNearestWordAndClampsToTheRange)
{
    using Word = std::array<unsigned char, 3>;
    EXPECT_EQ (mt::mtsFrequencyWord (440.0), (Word { 69, 0, 0 }));
    EXPECT_EQ (mt::mtsFrequencyWord (note0Hz), (Word { 0, 0, 0 }));
    EXPECT_EQ (mt::mtsFrequencyWord (1.0), (Word { 0, 0, 0 }));
    EXPECT_EQ (mt::mtsFrequencyWord (20000.0), (Word { 0x7F, 0x7F, 0x7E }));

    // 50 cents above A4 is half a semitone: fraction 8192 = 40 00.
    EXPECT_EQ (mt::mtsFrequencyWord (440.0 * std::pow (2.0, 50.0 / 1200.0)), (Word { 69, 0x40, 0x00 }));
    // Just below one unit's half rounds down, just above rounds up.
    const double unitCents = 100.0 / 16384.0;
    EXPECT_EQ (mt::mtsFrequencyWord (440.0 * std::pow (2.0, 0.49 * unitCents / 1200.0)), (Word { 69, 0, 0 }));
    EXPECT_EQ (mt::mtsFrequencyWord (440.0 * std::pow (2.0, 0.51 * unitCents / 1200.0)), (Word { 69, 0, 1 }));

    EXPECT_EQ (mt::asciiName ("Pythagoräisch", 16), "Pythagoraeisch  ");
    EXPECT_EQ (mt::asciiName ("Mitteltönig (¼-Komma)", 16), "Mitteltoenig (1/");
    EXPECT_EQ (mt::asciiName ("Naturtonreihe 8–16", 16), "Naturtonreihe 8-");
}

//==============================================================================
TEST (TuningTool, BadInputGivesOneLineANonZeroExitAndNoOutputFile)
{
    TempFolder temp;
    const std::vector<std::string> twelve { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11" };
    temp.write ("good.kbm", kbmText ("12", "0", "127", "60", "69", "440.0", "12", twelve));
    temp.write ("short.kbm", "! short\n12\n0\n127\n");
    temp.write ("size.kbm", kbmText ("1x", "0", "127", "60", "69", "440.0", "12", twelve));
    temp.write ("entry.kbm", kbmText ("3", "0", "127", "60", "60", "440.0", "3", { "0", "one", "2" }));
    temp.write ("xref.kbm", kbmText ("3", "0", "127", "60", "61", "440.0", "3", { "0", "x", "2" }));
    temp.write ("zero.kbm", kbmText ("3", "0", "127", "60", "60", "0", "3", { "0", "1", "2" }));
    temp.write ("negative.kbm", kbmText ("3", "0", "127", "60", "60", "-261.6", "3", { "0", "1", "2" }));
    temp.dir.getChildFile ("folder.kbm").createDirectory();
    const int inputs = temp.numFiles();

    const auto path = [&] (const char* name) { return temp[name].getFullPathName(); };
    const auto out = path ("out.syx");

    struct Case { const char* what; juce::StringArray arguments; const char* says; };
    const Case cases[] = {
        { "missing file", { "--kbm", path ("missing.kbm"), "--export", "syx", out }, "does not exist" },
        { "unreadable file", { "--kbm", path ("folder.kbm"), "--export", "syx", out }, "is a directory" },
        { "missing Scala file", { "--scl", path ("missing.scl"), "--export", "syx", out }, "does not exist" },
        { "too few lines", { "--kbm", path ("short.kbm"), "--export", "syx", out }, "Zeile 5: Die Datei endet vor der mittleren Taste" },
        { "map size not an integer", { "--kbm", path ("size.kbm"), "--export", "syx", out }, "Zeile 4: Die Größe der Belegung \"1x\"" },
        { "entry neither number nor x", { "--kbm", path ("entry.kbm"), "--export", "syx", out }, "Zeile 19: Der Eintrag \"one\"" },
        { "x on the reference key", { "--kbm", path ("xref.kbm"), "--export", "syx", out }, "Zeile 19: Die Bezugstaste 61 ist mit \"x\" unbelegt" },
        { "reference frequency 0", { "--kbm", path ("zero.kbm"), "--export", "syx", out }, "Zeile 14: Die Bezugsfrequenz \"0\"" },
        { "reference frequency below 0", { "--kbm", path ("negative.kbm"), "--export", "syx", out }, "Zeile 14: Die Bezugsfrequenz \"-261.6\"" },
        { "unknown format", { "--kbm", path ("good.kbm"), "--export", "wav", out }, "unknown export format 'wav'" },
        { "format without output", { "--kbm", path ("good.kbm"), "--export", "syx" }, "--export needs a format and an output file" },
        { "output folder missing", { "--kbm", path ("good.kbm"), "--export", "syx", path ("nowhere/out.syx") }, "does not exist" },
        { "state folder missing", { "--kbm", path ("good.kbm"), "--save-state", path ("nowhere/s.state") }, "does not exist" },
        { "output is an input", { "--kbm", path ("good.kbm"), "--export", "kbm", path ("good.kbm") }, "is the keyboard mapping itself" },
        { "output named twice", { "--export", "scl", out, "--export", "syx", out }, "is named twice" },
        { "output is a device", { "--export", "syx", "/dev/null" }, "is not a regular file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = runTuning (c.arguments);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.startsWith ("tessaron-tuning: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE (temp["out.syx"].exists());
        EXPECT_EQ (temp.numFiles(), inputs) << "a file was left behind";
    }
    EXPECT_EQ (runTuning ({ "--export", "wav", out }).exitCode, 1);   // a value that cannot be used, the command line is sound

    // A failing second output leaves the first one's target as it was.
    temp.write ("keep.scl", "! keep\n");
    const auto run = runTuning ({ "--export", "scl", path ("keep.scl"), "--export", "syx", path ("nowhere/out.syx") });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (temp["keep.scl"].loadFileAsString(), "! keep\n");
}

TEST (TuningTool, WritesEveryFormatAndAStateTheRendererPlays)
{
    REQUIRE_SHARED_TEST_DATA (library, "scala/tuning-library");
    TempFolder temp;
    const auto scl = library.getChildFile ("31edo.scl").getFullPathName();
    const auto kbm = library.getChildFile ("31edo_meantone.kbm").getFullPathName();
    const auto path = [&] (const char* name) { return temp[name].getFullPathName(); };

    const auto run = runTuning ({ "--scl", scl, "--kbm", kbm, "--set", "stretch=2.5", "--save-state", path ("m.state"),
                                  "--export", "scl", path ("m.scl"), "--export", "kbm", path ("m.kbm"), "--export", "tun", path ("m.tun"),
                                  "--export", "syx", path ("m.syx"), "--export", "table", path ("m.txt") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (temp["m.syx"].getSize(), 408);
    EXPECT_TRUE (temp["m.scl"].loadFileAsString().startsWith ("! Tessaron (Orvane)\r\n!\r\n31edo"));

    // The state restores the same tuning in the processor as the options do in-process.
    TessaronProcessor direct, restored;
    ASSERT_EQ (configure (direct, library.getChildFile ("31edo.scl"), library.getChildFile ("31edo_meantone.kbm"), { { "stretch", 2.5 } }), "");
    juce::MemoryBlock state;
    ASSERT_TRUE (temp["m.state"].loadFileAsData (state));
    restored.setStateInformation (state.getData(), (int) state.getSize());
    const auto a = tuningOf (direct), b = tuningOf (restored);
    for (int k = 0; k < 128; ++k)
        ASSERT_NEAR (mt::keyPitch (a, k).frequency, mt::keyPitch (b, k).frequency, 1e-9) << "key " << k;
    EXPECT_EQ (b.keyMap, a.keyMap);

    // Printed without an output: the table, exactly as the file holds it.
    const auto table = runTuning ({ "--scl", scl, "--kbm", kbm, "--set", "stretch=2.5", "--quiet" }, true);
    EXPECT_EQ (table.output, temp["m.txt"].loadFileAsString());

    // tessaron-render plays the state, and takes --kbm itself: A4 (key 69) at 440 Hz.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 69), 960.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    {
        juce::FileOutputStream out (temp["a.mid"]);
        ASSERT_TRUE (midi.writeTo (out));
    }

    const juce::StringArray sine { "--set", "wave1=0", "--set", "mix=0", "--set", "unison=1", "--set", "hall=0", "--set", "osc2fine=0",
                                   "--set", "cutoff=20000", "--set", "fenv=0", "--quiet" };
    juce::StringArray fromState { "--state", path ("m.state") }, fromFiles { "--scl", scl, "--kbm", kbm };
    fromState.addArray (sine);
    fromFiles.addArray (sine);
    fromState.addArray ({ path ("a.mid"), path ("state.wav") });
    fromFiles.addArray ({ path ("a.mid"), path ("files.wav") });

    for (const auto& [arguments, wav] : { std::pair { fromState, "state.wav" }, std::pair { fromFiles, "files.wav" } })
    {
        SCOPED_TRACE (wav);
        const auto rendered = runProgram (TESSARON_RENDER_PATH, arguments);
        ASSERT_EQ (rendered.exitCode, 0) << rendered.output;

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (temp[wav]), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> samples (1, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, false);
        const double hz = analysis::frequencyByZeroCrossings (samples.getReadPointer (0) + 4800, 19200, reader->sampleRate);
        EXPECT_NEAR (centsBetween (hz, 440.0), 0.0, 0.5) << hz << " Hz";
    }
}

TEST (TuningTool, TheRendererRefusesABadMappingAndWritesNothing)
{
    TempFolder temp;
    temp.write ("bad.kbm", kbmText ("3", "0", "127", "60", "61", "440.0", "3", { "0", "x", "2" }));
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    {
        juce::FileOutputStream out (temp["a.mid"]);
        ASSERT_TRUE (midi.writeTo (out));
    }

    const auto run = runProgram (TESSARON_RENDER_PATH, { "--kbm", temp["bad.kbm"].getFullPathName(), "--quiet",
                                                         temp["a.mid"].getFullPathName(), temp["a.wav"].getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.output.trimEnd(), "tessaron-render: the keyboard mapping '" + temp["bad.kbm"].getFullPathName()
                                         + "' was rejected: \"Zeile 19: Die Bezugstaste 61 ist mit \"x\" unbelegt\"");
    EXPECT_FALSE (temp["a.wav"].exists());
    EXPECT_EQ (temp.numFiles(), 2);
}

TEST (TuningExport, SclIsTheEditorsFileWhenNothingIsStretched)
{
    TempFolder temp;
    TessaronProcessor processor;
    processor.setPlainValueNotifyingHost (Param::system, (float) mt::System::pelog);
    processor.setPlainValueNotifyingHost (Param::transpose, 4.0f);

    const auto tuning = tuningOf (processor);
    ASSERT_TRUE (writeScalaFile (temp["editor.scl"], processor.describeScale(), tuning.toScalaCents()));
    juce::MemoryBlock editor;
    ASSERT_TRUE (temp["editor.scl"].loadFileAsData (editor));

    const auto exported = exchange::tuningFile (processor, exchange::ExportFormat::scl);
    EXPECT_EQ (exported.error, "");
    EXPECT_EQ (exported.bytes, editor);
}

//==============================================================================
// A degree of 1e308 is a finite ratio, but the keys it reaches sound at infinity.
TEST (TuningTool, ExportsNoNumberThatIsNotFinite)
{
    TempFolder temp;
    const auto scale = temp.write ("weit.scl", "Weit\n2\n1e308\n2/1\n");

    const struct { const char* format; const char* error; } cases[] = {
        { "tun", "sounds at inf Hz, which a .tun file cannot hold" },
        { "kbm", nullptr },
        { "scl", nullptr },
        { "syx", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format);
        const auto out = temp[(juce::String ("far.") + c.format).toRawUTF8()];
        const auto run = runTuning ({ "--scl", scale.getFullPathName(), "--export", c.format, out.getFullPathName() });
        if (c.error != nullptr)
        {
            EXPECT_EQ (run.exitCode, 1);
            EXPECT_TRUE (run.output.contains (c.error)) << run.output;
            EXPECT_EQ (run.output.trimEnd().indexOfChar ('\n'), -1) << run.output;
            EXPECT_FALSE (out.exists());
            continue;
        }
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto text = out.loadFileAsString().toLowerCase();
        EXPECT_FALSE (text.contains ("inf") || text.contains ("nan") || text.contains ("-9223372036854775808")) << text;
    }

    // The mapping leaves the keys at infinity unmapped and refers to one that sounds.
    const auto mapping = mt::parseKeyboardMapping (temp["far.kbm"].loadFileAsString().toStdString());
    ASSERT_TRUE (mapping.ok) << mapping.error;
    EXPECT_TRUE (std::isfinite (mapping.mapping.referenceFrequency) && mapping.mapping.referenceFrequency > 0.0);
    EXPECT_EQ (mapping.mapping.entries[61], mt::mutedKey) << "C#4 plays the degree of 1e308 above C4";
    EXPECT_NE (mapping.mapping.entries[62], mt::mutedKey);
    EXPECT_EQ (temp["far.syx"].getSize(), 408);
}

//==============================================================================
// Every writer replaces a file through AtomicFile: the mode and group of the file it
// replaces stay, a new file gets what the umask gives, and a name as long as a name
// may be is written like any other.
TEST (FileReplacement, EveryWriterKeepsModeAndGroupAndTakesLongNames)
{
    TempFolder temp;
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 69), 96.0);
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (track);
        juce::FileOutputStream out (temp["a.mid"]);
        ASSERT_TRUE (midi.writeTo (out));
    }
    const auto tuning = [] (const char* format)
    {
        return [format] (const juce::File& target)
        {
            const auto run = std::string (format) == "state" ? runTuning ({ "--save-state", target.getFullPathName() })
                                                              : runTuning ({ "--export", format, target.getFullPathName() });
            return run.exitCode == 0 ? juce::String() : "exit " + juce::String (run.exitCode) + ": " + run.output;
        };
    };

    const struct { const char* what; std::function<juce::String (const juce::File&)> write; } writers[] = {
        { "tessaron-render", [&] (const juce::File& target)
          {
              const auto run = runProgram (TESSARON_RENDER_PATH, { "--quiet", "--tail", "0.05", temp["a.mid"].getFullPathName(),
                                                                   target.getFullPathName() });
              return run.exitCode == 0 ? juce::String() : "exit " + juce::String (run.exitCode) + ": " + run.output;
          } },
        { "tessaron-tuning scl", tuning ("scl") },
        { "tessaron-tuning kbm", tuning ("kbm") },
        { "tessaron-tuning tun", tuning ("tun") },
        { "tessaron-tuning syx", tuning ("syx") },
        { "tessaron-tuning table", tuning ("table") },
        { "tessaron-tuning state", tuning ("state") },
        { "the editor's Scala save", [] (const juce::File& target)
          {
              return writeScalaFile (target, "12-TET", { 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200 })
                         ? juce::String() : juce::String ("writeScalaFile failed");
          } },
    };

    const auto umaskNow = ::umask (0);
    ::umask (umaskNow);

    // Another group the file can be given: any as root, else one the user belongs to.
    gid_t otherGroup = (gid_t) -1;
    if (::geteuid() == 0)
        otherGroup = 4242;
    else
    {
        gid_t groups[64];
        const auto n = ::getgroups (64, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != ::getegid())
                otherGroup = groups[i];
    }

    const auto modeOf = [] (const juce::File& f) { struct stat s {}; ::stat (f.getFullPathName().toRawUTF8(), &s); return s; };
    const auto longName = juce::String::repeatedString ("l", 246) + ".out";   // 250 bytes; the limit is 255

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.what);
        const auto existing = temp["existing.out"];
        existing.replaceWithText ("old");
        ASSERT_EQ (::chmod (existing.getFullPathName().toRawUTF8(), 0640), 0);
        if (otherGroup != (gid_t) -1)
        {
            ASSERT_EQ (::chown (existing.getFullPathName().toRawUTF8(), (uid_t) -1, otherGroup), 0);
        }

        EXPECT_EQ (w.write (existing), "");
        EXPECT_NE (existing.loadFileAsString(), "old");
        EXPECT_EQ (modeOf (existing).st_mode & 07777, 0640u);
        if (otherGroup != (gid_t) -1)
        {
            EXPECT_EQ (modeOf (existing).st_gid, otherGroup);
        }

        const auto fresh = temp["new.out"];
        EXPECT_EQ (w.write (fresh), "");
        EXPECT_GT (fresh.getSize(), 0);
        EXPECT_EQ (modeOf (fresh).st_mode & 07777, 0666u & ~(unsigned) umaskNow);

        const auto filesBefore = temp.numFiles();
        const auto longFile = temp[longName.toRawUTF8()];
        for (const char* pass : { "new", "replaced" })
        {
            SCOPED_TRACE (pass);
            EXPECT_EQ (w.write (longFile), "");
            EXPECT_GT (longFile.getSize(), 0);
        }
        EXPECT_EQ (temp.numFiles(), filesBefore + 1) << "only the file itself";

        for (const auto& f : { existing, fresh, longFile })
            f.deleteFile();
    }
    if (otherGroup == (gid_t) -1)
        GTEST_SKIP() << "the group was not checked: this user belongs to one group only";
}

TEST (TuningTool, SavedStateKeepsTheMidiInputMode)
{
    TempFolder temp;
    for (const char* mode : { "channel-period", "mpe" })
    {
        SCOPED_TRACE (mode);
        const auto run = runTuning ({ "--midi-input", mode, "--save-state", temp["m.state"].getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        juce::MemoryBlock state;
        ASSERT_TRUE (temp["m.state"].loadFileAsData (state));
        TessaronProcessor restored;
        restored.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_STREQ (midiinput::idOf (restored.getMidiInputMode()), mode);
    }
}
