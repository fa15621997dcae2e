// The processor's saved state: the parameter tree plus a "SCALES" child.

#include "SavedState.h"

#include "PluginProcessor.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace savedstate
{

juce::String centsToText (const std::vector<double>& values)
{
    juce::StringArray tokens;
    for (double value : values)
        tokens.add (juce::String (value, 6));
    return tokens.joinIntoString (" ");
}

namespace
{
    /** Calls visit with every token of text split at single blanks, as
        StringArray::fromTokens splits it, but on the UTF-8 bytes: a damaged state can
        hold invalid UTF-8, on which JUCE's tokeniser and string constructors step
        outside the text. Numbers are ASCII, so the tokens are read byte by byte too. */
    template <typename Visit>
    void forEachToken (const juce::String& text, Visit&& visit)
    {
        const char* token = text.toRawUTF8();
        if (*token == 0)
            return;

        for (;;)
        {
            const char* end = std::strchr (token, ' ');
            visit (std::string (token, end != nullptr ? end : token + std::strlen (token)));
            if (end == nullptr)
                return;
            token = end + 1;
        }
    }
}

std::vector<double> textToCents (const juce::String& text)
{
    std::vector<double> values;
    forEachToken (text, [&values] (const std::string& token) {
        if (! token.empty() && values.size() < mt::maxDegrees)
            values.push_back (juce::CharacterFunctions::getDoubleValue (juce::CharPointer_ASCII (token.c_str())));
    });
    return values;
}

juce::String keyMapToText (const mt::KeyMap& map)
{
    juce::StringArray tokens;
    for (int entry : map)
        tokens.add (entry == mt::mutedKey ? juce::String ("x") : juce::String (entry));
    return tokens.joinIntoString (" ");
}

mt::KeyMap textToKeyMap (const juce::String& text)
{
    auto map = mt::defaultKeyMap();
    size_t key = 0;
    forEachToken (text, [&map, &key] (const std::string& token) {
        if (key < map.size())
            map[key++] = token == "x" ? mt::mutedKey : std::atoi (token.c_str());
    });
    return map;
}

} // namespace savedstate

namespace
{
    const juce::Identifier scalesType ("SCALES");

    /** The text of a binary XML block is valid UTF-8 (or absent). JUCE's XML parser
        can loop for ever on invalid UTF-8, so such a block is refused as malformed. */
    bool hasValidText (const void* data, int sizeInBytes)
    {
        if (sizeInBytes <= 8)
            return true;

        juce::uint32 length = 0;
        std::memcpy (&length, juce::addBytesToPointer (data, 4), sizeof (length));
        const auto textBytes = (int) std::min ((juce::uint32) sizeInBytes - 8, juce::ByteOrder::swapIfBigEndian (length));
        return juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8, textBytes);
    }

    /** Repeated attribute names make XML malformed; JUCE's parser keeps both, and the
        value tree built from them reads one and saves the other. */
    bool hasRepeatedAttributes (const juce::XmlElement& root)
    {
        std::vector<const juce::XmlElement*> pending { &root };
        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();

            juce::StringArray names;
            for (int i = 0; i < element->getNumAttributes(); ++i)
                if (! names.addIfNotAlreadyThere (element->getAttributeName (i)))
                    return true;

            for (const auto* child : element->getChildIterator())
                pending.push_back (child);
        }
        return false;
    }

}

void TessaronProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    juce::ValueTree scales (scalesType);
    {
        const juce::SpinLock::ScopedLockType lock (scaleLock);
        scales.setProperty ("scalaName", scalaName, nullptr);
        scales.setProperty ("scala", savedstate::centsToText (scalaScale), nullptr);
        scales.setProperty ("customName", customName, nullptr);
        scales.setProperty ("custom", savedstate::centsToText (customScale), nullptr);
        scales.setProperty ("keymap", savedstate::keyMapToText (keyMap), nullptr);
    }

    for (auto existing = state.getChildWithName (scalesType); existing.isValid(); existing = state.getChildWithName (scalesType))
        state.removeChild (existing, nullptr);
    state.appendChild (scales, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TessaronProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! hasValidText (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString())
        || hasRepeatedAttributes (*xml))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    const auto scales = tree.getChildWithName (scalesType);

    if (scales.isValid())
    {
        const auto scala = savedstate::textToCents (scales.getProperty ("scala").toString());
        const auto custom = savedstate::textToCents (scales.getProperty ("custom").toString());
        const bool hasKeyMap = scales.hasProperty ("keymap");
        const auto map = savedstate::textToKeyMap (scales.getProperty ("keymap").toString());

        const juce::SpinLock::ScopedLockType lock (scaleLock);
        if (! scala.empty())
            scalaScale = scala;
        if (! custom.empty())
            customScale = custom;
        scalaName = scales.getProperty ("scalaName").toString();
        customName = scales.getProperty ("customName").toString();
        if (hasKeyMap)
            keyMap = map;
    }

    bumpTuningVersion();

    tree.removeChild (scales, nullptr);
    parameters.replaceState (tree);
}
