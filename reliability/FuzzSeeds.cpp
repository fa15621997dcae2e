// Writes the seed corpora of the saved-state fuzz targets: valid state blocks of
// many processor states, hostile ones, and the "SCALES" texts they carry.
//
//   tessaron_fuzz_seeds STATE-DIR CENTS-DIR KEYMAP-DIR

#include "Harness.h"
#include "state/SavedState.h"

#include <juce_events/juce_events.h>

namespace
{
void write (const juce::File& dir, const juce::String& name, const void* data, size_t size)
{
    dir.getChildFile (name).replaceWithData (data, size);
}

void writeText (const juce::File& dir, const juce::String& name, const juce::String& text)
{
    dir.getChildFile (name).replaceWithText (text, false, false, nullptr);
}

/** The state of a processor with its "SCALES" child removed. */
juce::MemoryBlock withoutScales (TessaronProcessor& processor)
{
    auto state = save (processor);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml != nullptr)
        if (auto* scales = xml->getChildByName ("SCALES"))
            xml->removeChildElement (scales, true);
    juce::MemoryBlock block;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s STATE-DIR CENTS-DIR KEYMAP-DIR\n", argv[0]);
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File stateDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File centsDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const juce::File keyMapDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    for (auto dir : { stateDir, centsDir, keyMapDir })
        dir.createDirectory();

    int count = 0;
    auto addState = [&] (TessaronProcessor& processor, const juce::String& name) {
        const auto block = save (processor);
        write (stateDir, name + ".state", block.getData(), block.getSize());
        ++count;
    };

    TessaronProcessor processor;
    addState (processor, "default");

    for (int program = 1; program < processor.getNumPrograms(); ++program)
    {
        processor.setCurrentProgram (program);
        addState (processor, "program-" + juce::String (program));
    }

    const auto texts = harness::scalaTexts (8);
    for (size_t i = 0; i < texts.size(); ++i)
        if (processor.loadScala (texts[i], "seed").isEmpty())
            addState (processor, "scala-" + juce::String ((int) i));

    processor.editDegree (1, 123.456);
    processor.editDegree (2, -50.0);
    addState (processor, "edited");

    for (int mode = 0; mode < 4; ++mode)
    {
        processor.fillKeyMap ((TessaronProcessor::KeyMapFill) mode);
        addState (processor, "keymap-fill-" + juce::String (mode));
    }

    processor.setKeyMapEntry (61, 1000);
    processor.setKeyMapEntry (62, -1000);
    processor.setPlainValueNotifyingHost (Param::transpose, 48.0f);
    addState (processor, "keymap-edited");

    {
        juce::String big ("big\n 4096\n");
        for (int i = 1; i <= 4096; ++i)
            big << " " << juce::String (i * 0.5 + 0.25, 5) << "\n";
        processor.loadScala (big, "big");
        addState (processor, "scala-4096");
    }

    const auto bare = withoutScales (processor);
    write (stateDir, "no-scales.state", bare.getData(), bare.getSize());
    ++count;

    // Hostile states: nested to the depth bound and far beyond it, with too many attributes, references to no
    // character, a parameter twice, a document type with an entity.
    const auto current = save (processor);
    const auto currentText = juce::String::fromUTF8 ((const char*) current.getData() + 8);
    const auto scalesAt = currentText.indexOf ("<SCALES");
    const auto withBefore = [&] (const juce::String& insertion) { return currentText.substring (0, scalesAt) + insertion + currentText.substring (scalesAt); };

    juce::String deep, wide;
    for (int i = 2; i < savedstate::maxNestingDepth; ++i)   // at the bound, with the root and PARAM
        deep << "<A>";
    deep << "<PARAM id=\"a4\" value=\"430\"/>";
    for (int i = 2; i < savedstate::maxNestingDepth; ++i)
        deep << "</A>";
    for (int i = 0; i <= savedstate::maxAttributes; ++i)
        wide << " a" << i << "=\"\"";

    const std::pair<const char*, juce::String> hostile[] = {
        { "deep", withBefore (deep) },
        { "deep-1000", "<TESSARON>" + juce::String::repeatedString ("<A>", 1000) },
        { "wide", withBefore ("<PARAM" + wide + "/>") },
        { "no-character", withBefore ("<PARAM id=\"&#x110000;\" value=\"&#xD800;\"/>") },
        { "repeated-param", withBefore ("<PARAM id=\"a4\" value=\"300\"/><PARAM id=\"cutoff\" value=\"50\"/>") },
        { "doctype", "<!DOCTYPE TESSARON [<!ENTITY e \"<A><A>\">]>" + currentText.fromFirstOccurrenceOf ("?>", false, false) },
    };
    for (const auto& [name, text] : hostile)
    {
        const std::string xml = text.toStdString();
        juce::MemoryBlock block;
        const juce::uint32 magic = 0x21324356, length = (juce::uint32) xml.size() + 1;
        block.append (&magic, 4);
        block.append (&length, 4);
        block.append (xml.c_str(), xml.size() + 1);
        write (stateDir, juce::String (name) + ".state", block.getData(), block.getSize());
        ++count;
    }

    // The texts inside "SCALES".
    std::vector<std::vector<double>> scales { { 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200 },
                                              { 77.965 }, { -5.0, 701.955, 1902.0 }, {} };
    for (size_t i = 0; i < scales.size(); ++i)
        writeText (centsDir, "cents-" + juce::String ((int) i), savedstate::centsToText (scales[i]));

    TessaronProcessor fresh;
    writeText (keyMapDir, "default", savedstate::keyMapToText (mt::defaultKeyMap()));
    for (int mode = 0; mode < 4; ++mode)
    {
        fresh.fillKeyMap ((TessaronProcessor::KeyMapFill) mode);
        writeText (keyMapDir, "fill-" + juce::String (mode), savedstate::keyMapToText (fresh.keyMapCopy()));
    }

    std::printf ("fuzz seeds: %d states, %d cents lists, 5 key maps\n", count, (int) scales.size());
    return 0;
}
