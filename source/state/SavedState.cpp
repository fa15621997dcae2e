// The saved state block: reading it safely, and the text encodings of its "SCALES" element.

#include "state/SavedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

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

    /** The code point that starts at text[i], and its length in bytes; the text is
        strict UTF-8 (checked before). */
    juce::juce_wchar codePointAt (const char* text, int i, int& length)
    {
        const auto lead = (unsigned char) text[i];
        length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        auto code = (juce::juce_wchar) (length == 1 ? lead : lead & (0x7f >> length));
        for (int k = 1; k < length; ++k)
            code = (code << 6) | ((unsigned char) text[i + k] & 0x3f);
        return code;
    }

    /** The characters of an XML name as JUCE's parser reads them. */
    bool isNameCharacter (juce::juce_wchar c)
    {
        if (c < 0x80)
            return juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '_' || c == '-' || c == ':' || c == '.';
        return c >= 0xa0 && juce::CharacterFunctions::isLetterOrDigit (c);
    }

    /** One pass over the text of a block before JUCE's parser sees it. That parser
        recurses once per nesting level (a deep document overflows the stack), and every
        distinct name it reads goes into JUCE's string pool, a sorted array, so that
        names in their tens of thousands take quadratic time. The pass therefore bounds
        the nesting, the number of elements and attributes, and finds what the parser
        lets through but a saved state never holds: a "<" inside markup, repeated
        attributes, declarations and entity or character references that name nothing.
        It reads the markup as that parser does, so it never counts less nesting than
        the parser will recurse. */
    class MarkupCheck
    {
    public:
        MarkupCheck (const char* textToCheck, int sizeInBytes)
            : text (textToCheck), size ((int) strnlen (textToCheck, (size_t) sizeInBytes)) {}

        /** Why the text cannot be a saved state; empty when the parser may read it. */
        juce::String fault()
        {
            int depth = 0, elements = 0;
            bool seenElement = false;

            for (int i = 0; i < size && problem.isEmpty();)
            {
                if (text[i] == '&')
                    i = skipReference (i);
                else if (text[i] != '<')
                    ++i;
                else if (startsWith (i, "<!--"))
                    i = skipPast (i + 4, "-->");
                else if (startsWith (i, "<![CDATA["))
                    i = skipPast (i + 9, "]]>");
                else if (startsWith (i, "<!"))
                    problem = "it holds a declaration (\"<!\")";
                else if (startsWith (i, "<?"))
                {
                    if (seenElement)
                        problem = "a processing instruction follows the first element";
                    i = skipPast (i + 2, "?>");
                }
                else if (startsWith (i, "</"))
                {
                    // The parser closes the element at the next ">", whatever stands before it.
                    for (i += 2; i < size && text[i] != '>'; ++i)
                        if (text[i] == '<')
                            problem = "a \"<\" stands inside a tag";
                    ++i;
                    depth = std::max (0, depth - 1);
                }
                else
                {
                    seenElement = true;
                    bool closed = false;
                    i = skipStartTag (i, closed);
                    if (++elements > savedstate::maxElements)
                        problem = "it holds more than " + juce::String (savedstate::maxElements) + " elements";
                    else if (! closed && ++depth > savedstate::maxNestingDepth)
                        problem = "its elements nest more than " + juce::String (savedstate::maxNestingDepth) + " levels deep";
                }
            }
            return problem;
        }

    private:
        bool startsWith (int i, const char* markup) const
        {
            const auto length = (int) std::strlen (markup);
            return size - i >= length && std::memcmp (text + i, markup, (size_t) length) == 0;
        }

        /** The index after the next `end` from i on; the end of the text without one
            (the parser then fails). */
        int skipPast (int i, const char* end) const
        {
            for (; i < size; ++i)
                if (startsWith (i, end))
                    return i + (int) std::strlen (end);
            return size;
        }

        /** The text from i on for a message: its whole characters within about 24 bytes. */
        juce::String excerpt (int i, int length) const
        {
            int end = i;
            for (int step = 0; end < i + length && end - i < 24; end += step)
                codePointAt (text, end, step);
            return juce::String::fromUTF8 (text + i, end - i) + (end < i + length ? "..." : "");
        }

        /** The index after the blanks from i on, as the parser skips them. */
        int skipBlanks (int i) const
        {
            for (int length = 0; i < size && juce::CharacterFunctions::isWhitespace (codePointAt (text, i, length));)
                i += length;
            return i;
        }

        /** Past a start tag at i (its "<"): counts its attributes and finds repeated
            ones, checks its values; `closed` tells whether it ends in "/>". */
        int skipStartTag (int i, bool& closed)
        {
            std::unordered_set<std::string_view> names;   // this element's attributes
            bool namedTag = false;

            for (++i; i < size && problem.isEmpty();)
            {
                const char c = text[i];
                if (c == '<')
                    problem = "a \"<\" stands inside a tag";
                else if (c == '>')
                {
                    closed = text[i - 1] == '/';
                    return i + 1;
                }
                else if (c == '"' || c == '\'')
                    i = skipValue (i);
                else
                {
                    int length = 0;
                    if (! isNameCharacter (codePointAt (text, i, length)))
                    {
                        i += length;
                        continue;
                    }

                    const int start = i;
                    while (i < size && isNameCharacter (codePointAt (text, i, length)))
                        i += length;
                    const std::string_view name (text + start, (size_t) (i - start));
                    if (! namedTag)
                    {
                        namedTag = true;   // the element's own name
                        continue;
                    }

                    const int next = skipBlanks (i);
                    if (next >= size || text[next] != '=')
                        continue;
                    if (++attributes > savedstate::maxAttributes)
                        problem = "it holds more than " + juce::String (savedstate::maxAttributes) + " attributes";
                    else if (! names.insert (name).second)
                        problem = "an element repeats the attribute '" + excerpt (start, (int) name.size()) + "'";
                }
            }
            return size;
        }

        /** Past a quoted attribute value at i (its opening quote). */
        int skipValue (int i)
        {
            const char quote = text[i];
            for (++i; i < size && problem.isEmpty();)
            {
                if (text[i] == quote)
                    return i + 1;
                if (text[i] == '<')
                    problem = "a \"<\" stands inside an attribute value";
                else if (text[i] == '&')
                {
                    i = skipReference (i);
                    continue;
                }
                ++i;
            }
            return size;
        }

        /** Past the reference at i (its "&"): one of XML's five entities, or a
            character reference to a character that the UTF-8 check would let through
            as raw text, neither 0 nor a surrogate nor beyond U+10FFFF. JUCE's parser
            reads anything after a "&", and turns a reference to no character into a
            string that is not Unicode. */
        int skipReference (int i)
        {
            int end = i + 1;
            while (end < size && std::strchr (";&<>\"' \t\r\n", text[end]) == nullptr)
                ++end;
            const auto reference = excerpt (i, std::min (end + 1, size) - i);
            if (end >= size || text[end] != ';')
            {
                problem = "a \"&\" starts no reference ('" + reference + "')";
                return size;
            }

            const auto body = juce::String::fromUTF8 (text + i + 1, end - i - 1);
            for (const char* entity : { "amp", "quot", "apos", "lt", "gt" })
                if (body.equalsIgnoreCase (entity))   // as the parser compares them
                    return end + 1;

            const bool hex = body.startsWithIgnoreCase ("#x");
            const auto digits = body.substring (hex ? 2 : 1);
            if (! body.startsWithChar ('#') || digits.isEmpty() || digits.length() > (hex ? 8 : 12)
                || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
            {
                problem = body.startsWithChar ('#') ? "the character reference '" + reference + "' is malformed"
                                                    : "it refers to an unknown entity ('" + reference + "')";
                return size;
            }

            const auto code = hex ? digits.getHexValue64() : digits.getLargeIntValue();
            if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            {
                problem = "the character reference '" + reference + "' names no character";
                return size;
            }
            return end + 1;
        }

        const char* text;
        const int size;
        int attributes = 0;
        juce::String problem;
    };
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
    if (sizeInBytes > maxBlockBytes)
        return refused ("is too large (" + juce::String (sizeInBytes) + " bytes; a saved state has at most "
                        + juce::String (maxBlockBytes) + ")");
    if (juce::ByteOrder::littleEndianInt (data) != magic)
        return refused ("is not a saved state (it does not start with \"VC2!\")");
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return damaged ("its length field is not positive");

    const auto* text = static_cast<const char*> (data) + 8;
    const auto textBytes = std::min (sizeInBytes - 8, length);
    if (! isStrictUtf8 (text, textBytes))
        return damaged ("its text is not valid UTF-8");
    if (const auto fault = MarkupCheck (text, textBytes).fault(); fault.isNotEmpty())
        return damaged (fault);

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return damaged ("its XML does not parse");
    if (! xml->getTagName().equalsIgnoreCase (rootType.toString()))
        return refused ("is not a Tessaron state (its root element is '" + xml->getTagName() + "')");

    // Of the root's children, the parameters are read, each from its first element, and
    // the first SCALES. The parameter tree would keep anything else and save it again,
    // take the last of a parameter's elements, and bind a parameter to any child that
    // carries its ID, whatever its type.
    std::unordered_set<std::string> ids;
    bool scalesFound = false;
    std::vector<juce::XmlElement*> unread;
    for (auto* child : xml->getChildIterator())
    {
        if (child->hasTagName ("PARAM"))
        {
            if (child->hasAttribute ("id") && ! ids.insert (child->getStringAttribute ("id").toStdString()).second)
                unread.push_back (child);
        }
        else if (child->hasTagName ("SCALES") && ! scalesFound)
            scalesFound = true;
        else
            unread.push_back (child);
    }
    for (auto* child : unread)
        xml->removeChildElement (child, true);

    return { std::move (xml), {} };
}

} // namespace savedstate
