// The processor's saved state: the parameter tree plus a "SCALES" child.

#include "SavedState.h"

#include "PluginProcessor.h"

#include <cmath>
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

    /** False when a "<" stands inside a tag or an attribute value, which XML forbids,
        or a processing instruction ("<?") follows the first element, which a saved
        state never holds. */
    bool hasPlainMarkup (const char* text, int size)
    {
        bool inTag = false, seenElement = false;
        char quote = 0;
        for (int i = 0; i < size && text[i] != 0; ++i)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == '<')
                    return false;
                if (c == quote)
                    quote = 0;
            }
            else if (inTag)
            {
                if (c == '<')
                    return false;
                if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    inTag = false;
            }
            else if (c == '<')
            {
                const bool instruction = i + 1 < size && text[i + 1] == '?';
                if (instruction && seenElement)
                    return false;
                seenElement = seenElement || ! instruction;
                inTag = true;
            }
        }
        return true;
    }

    /** The text of a binary XML block is valid UTF-8 with plain markup (or absent).
        JUCE's XML parser can loop for ever on either fault, so such a block is
        refused as malformed. */
    bool hasValidText (const void* data, int sizeInBytes)
    {
        if (sizeInBytes <= 8)
            return true;

        juce::uint32 length = 0;
        std::memcpy (&length, juce::addBytesToPointer (data, 4), sizeof (length));
        const auto textBytes = (int) std::min ((juce::uint32) sizeInBytes - 8, juce::ByteOrder::swapIfBigEndian (length));
        const auto* text = static_cast<const char*> (data) + 8;
        return juce::CharPointer_UTF8::isValidString (text, textBytes) && hasPlainMarkup (text, textBytes);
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

    // A value that reads as NaN cannot be clamped into a parameter's range (JUCE would
    // set the parameter to NaN): the parameter takes its default instead.
    for (auto child : tree)
        if (child.hasProperty ("value") && std::isnan ((double) child.getProperty ("value")))
            child.removeProperty ("value", nullptr);

    parameters.replaceState (tree);
}
