// The saved state block: reading it safely, and the text encodings of its "SCALES" element.

#include "state/SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace savedstate
{

juce::String centsToText (const std::vector<double>& values)
{
    // Written with to_chars: juce::String (value, 6) cuts a number off at 48
    // characters, which turns any value from about 1e41 cents on into another one.
    // A period must stay above 0.5 cents, so one that six decimals would round down
    // to 0.500000 is written as the next six-decimal value.
    juce::StringArray tokens;
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const bool isPeriod = i + 1 == values.size();
        const double value = isPeriod && values[i] > 0.5 && values[i] < 0.500001 ? 0.500001 : values[i];

        char buffer[400];   // fixed notation of the largest double with six decimals fits
        const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 6);
        tokens.add (juce::String (buffer, (size_t) (written.ptr - buffer)));
    }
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
        if (token.empty() || values.size() >= mt::maxDegrees)
            return;
        // JUCE reads "nan", "inf" and exponents beyond the range of a double as values
        // no pitch can have (the voices would play NaN); like other non-numbers they read as 0.
        const double value = juce::CharacterFunctions::getDoubleValue (juce::CharPointer_ASCII (token.c_str()));
        values.push_back (std::isfinite (value) ? value : 0.0);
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
    /** Why the markup is not plain, or nullptr: a "<" inside a tag or an attribute
        value, which XML forbids, or a processing instruction ("<?") after the first
        element, which a saved state never holds. */
    const char* markupFault (const char* text, int size)
    {
        bool inTag = false, seenElement = false;
        char quote = 0;
        for (int i = 0; i < size && text[i] != 0; ++i)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == '<')
                    return "a \"<\" stands inside an attribute value";
                if (c == quote)
                    quote = 0;
            }
            else if (inTag)
            {
                if (c == '<')
                    return "a \"<\" stands inside a tag";
                if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    inTag = false;
            }
            else if (c == '<')
            {
                const bool instruction = i + 1 < size && text[i + 1] == '?';
                if (instruction && seenElement)
                    return "a processing instruction follows the first element";
                seenElement = seenElement || ! instruction;
                inTag = true;
            }
        }
        return nullptr;
    }

    /** Whether the bytes up to the first 0 or the end are UTF-8 as the standard defines
        it. JUCE's own check lets overlong forms and surrogates through, and its reading
        and writing of those is not a round trip: a name holding one changed with every
        save. */
    bool isStrictUtf8 (const char* text, int size)
    {
        constexpr juce::uint32 smallestOfLength[] = { 0, 0x80, 0x800, 0x10000 };

        for (int i = 0; i < size && text[i] != 0;)
        {
            const auto lead = (unsigned char) text[i];
            int following = 0;
            juce::uint32 code = lead;

            if (lead >= 0x80)
            {
                if (lead >= 0xc2 && lead <= 0xdf)      { following = 1; code = lead & 0x1fu; }
                else if (lead >= 0xe0 && lead <= 0xef) { following = 2; code = lead & 0x0fu; }
                else if (lead >= 0xf0 && lead <= 0xf4) { following = 3; code = lead & 0x07u; }
                else return false;

                if (size - i <= following)
                    return false;
                for (int k = 1; k <= following; ++k)
                {
                    const auto next = (unsigned char) text[i + k];
                    if ((next & 0xc0) != 0x80)
                        return false;
                    code = (code << 6) | (next & 0x3fu);
                }
                if (code < smallestOfLength[following] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                    return false;
            }
            i += 1 + following;
        }
        return true;
    }

    /** The first attribute name that an element repeats, or an empty string. Repeated
        names make XML malformed; JUCE's parser keeps both, and the value tree built
        from them would read one and save the other. */
    juce::String repeatedAttribute (const juce::XmlElement& root)
    {
        std::vector<const juce::XmlElement*> pending { &root };
        while (! pending.empty())
        {
            const auto* element = pending.back();
            pending.pop_back();

            juce::StringArray names;
            for (int i = 0; i < element->getNumAttributes(); ++i)
                if (! names.addIfNotAlreadyThere (element->getAttributeName (i)))
                    return element->getAttributeName (i);

            for (const auto* child : element->getChildIterator())
                pending.push_back (child);
        }
        return {};
    }
}

namespace savedstate
{

ReadState readStateBlock (const void* data, int sizeInBytes, const juce::Identifier& rootType)
{
    constexpr juce::uint32 magic = 0x21324356;   // "VC2!", as copyXmlToBinary writes it
    const auto refused = [] (const juce::String& why) { return ReadState { nullptr, why }; };
    const auto damaged = [&refused] (const juce::String& why) { return refused ("is damaged (" + why + ")"); };

    // The envelope, as getXmlFromBinary checks it.
    if (data == nullptr || sizeInBytes <= 8)
        return refused ("is not a saved state (it is too short)");
    if (juce::ByteOrder::littleEndianInt (data) != magic)
        return refused ("is not a saved state (it does not start with \"VC2!\")");
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return damaged ("its length field is not positive");

    const auto* text = static_cast<const char*> (data) + 8;
    const auto textBytes = std::min (sizeInBytes - 8, length);
    if (! isStrictUtf8 (text, textBytes))
        return damaged ("its text is not valid UTF-8");
    if (const auto* fault = markupFault (text, textBytes))
        return damaged (fault);

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return damaged ("its XML does not parse");
    if (! xml->getTagName().equalsIgnoreCase (rootType.toString()))
        return refused ("is not a Tessaron state (its root element is '" + xml->getTagName() + "')");
    if (const auto name = repeatedAttribute (*xml); name.isNotEmpty())
        return damaged ("an element repeats the attribute '" + name + "'");

    return { std::move (xml), {} };
}

} // namespace savedstate
