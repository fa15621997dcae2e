// libFuzzer target: TessaronProcessor::setStateInformation on blocks whose XML is
// mutated as a tree, not as bytes.
//
// The custom mutator reads a readable block into elements and attributes and changes
// its structure: it copies, removes, moves, wraps and multiplies elements (repeated
// parameters, nesting around the depth bound, wide elements), adds, repeats, removes
// and rewrites attributes (with numbers, character references to characters and to no
// character, entities, parameter IDs), renames elements, then writes the text and its
// "VC2!" envelope again. An unreadable block is mutated as bytes. Seeds are those of
// fuzz_state_information.
//
// Each input is checked as StateChecks.h describes.

#include "StateChecks.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);

namespace
{
struct Node
{
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;   // values as written, escaped
    std::vector<Node> children;
};

std::string escaped (const juce::String& text)
{
    std::string out;
    for (const char c : text.toStdString())
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:  out += c;
        }
    }
    return out;
}

Node nodeOf (const juce::XmlElement& xml)
{
    Node node { xml.getTagName().toStdString(), {}, {} };
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        node.attributes.emplace_back (xml.getAttributeName (i).toStdString(), escaped (xml.getAttributeValue (i)));
    for (const auto* child : xml.getChildIterator())
        if (! child->isTextElement())
            node.children.push_back (nodeOf (*child));
    return node;
}

void write (const Node& node, std::string& out)
{
    out += "<" + node.tag;
    for (const auto& [name, value] : node.attributes)
        out += " " + name + "=\"" + value + "\"";
    if (node.children.empty())
    {
        out += "/>";
        return;
    }
    out += ">";
    for (const auto& child : node.children)
        write (child, out);
    out += "</" + node.tag + ">";
}

struct Counts
{
    int elements = 0, attributes = 0, depth = 0;
};

void count (const Node& node, Counts& counts, int level = 1)
{
    ++counts.elements;
    counts.attributes += (int) node.attributes.size();
    counts.depth = std::max (counts.depth, level);
    for (const auto& child : node.children)
        count (child, counts, level + 1);
}

/** Every element of the tree, the root first. */
void collect (Node& node, std::vector<Node*>& nodes)
{
    nodes.push_back (&node);
    for (auto& child : node.children)
        collect (child, nodes);
}

/** The parent of every element but the root, with the element's index there. */
void collectPlaces (Node& node, std::vector<std::pair<Node*, size_t>>& places)
{
    for (size_t i = 0; i < node.children.size(); ++i)
    {
        places.emplace_back (&node, i);
        collectPlaces (node.children[i], places);
    }
}

const char* const names[] = { "id", "value", "program", "scalaName", "scala", "customName", "custom", "keymap", "a", "x:y" };
const char* const tags[] = { "TESSARON", "PARAM", "SCALES", "A", "tessaron", "P.1" };
const char* const values[] = {
    "0", "-1", "0.5", "1200", "1e308", "-1e308", "1e-320", "nan", "inf", "2147483647", "-2147483648", "-1000000", "x", "",
    "&#x110000;", "&#xD800;", "&#xDFFF;", "&#0;", "&#x10FFFF;", "&#xFFFE;", "&#65;", "&#1114112;", "&#x;", "&#6A;",
    "&amp;", "&lt;&gt;&quot;&apos;", "&AMP;", "&nbsp;", "&", "caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x8e\xb9",
    "system", "divisions", "period", "a4", "layout", "transpose", "unison", "gain",
    "100.000000 200.000000 1200.000000", "0.25 0.500001", "x x x x x", "-60 -59 -58", "  1  2  ",
};

template <typename T, size_t n>
const T& pick (const T (&options)[n], std::minstd_rand& random) { return options[random() % n]; }

/** One change to the tree; false when the tree offers nothing to change. */
bool mutate (Node& root, std::minstd_rand& random)
{
    std::vector<Node*> nodes;
    collect (root, nodes);
    std::vector<std::pair<Node*, size_t>> places;
    collectPlaces (root, places);

    Node& any = *nodes[random() % nodes.size()];
    switch (random() % 10)
    {
        case 0:   // copy an element beside itself: a repeated parameter or SCALES
        case 1:   // or many copies: a wide state
        {
            if (places.empty())
                return false;
            const auto [parent, index] = places[random() % places.size()];
            const int copies = random() % 2 == 0 ? 1 : (int) (random() % 64) + 2;
            const Node copy = parent->children[index];
            parent->children.insert (parent->children.begin() + (long) index + 1, (size_t) copies, copy);
            return true;
        }
        case 2:   // wrap an element in others: nesting around the depth bound
        {
            if (places.empty())
                return false;
            const auto [parent, index] = places[random() % places.size()];
            Node& wrapped = parent->children[index];
            for (int levels = (int) (random() % 8) + 1; levels > 0; --levels)
                wrapped = Node { pick (tags, random), {}, { wrapped } };
            return true;
        }
        case 3:   // remove an element
        {
            if (places.empty())
                return false;
            const auto [parent, index] = places[random() % places.size()];
            parent->children.erase (parent->children.begin() + (long) index);
            return true;
        }
        case 4:   // a copy of one element into another
        {
            const Node copy = *nodes[random() % nodes.size()];
            any.children.insert (any.children.begin() + (long) (random() % (any.children.size() + 1)), copy);
            return true;
        }
        case 5:   // add an attribute, now and then one the element has already
        {
            const bool repeat = ! any.attributes.empty() && random() % 4 == 0;
            const std::string name = repeat ? any.attributes[random() % any.attributes.size()].first : pick (names, random);
            any.attributes.emplace_back (name, pick (values, random));
            return true;
        }
        case 6:   // remove an attribute
        {
            if (any.attributes.empty())
                return false;
            any.attributes.erase (any.attributes.begin() + (long) (random() % any.attributes.size()));
            return true;
        }
        case 7:   // rewrite a value with a token
        case 8:   // or mutate its bytes
        {
            if (any.attributes.empty())
                return false;
            auto& value = any.attributes[random() % any.attributes.size()].second;
            if (value.empty() || random() % 2 == 0)
                value = pick (values, random);
            else
            {
                std::string bytes = value;
                bytes.resize (bytes.size() + 16);
                bytes.resize (LLVMFuzzerMutate (reinterpret_cast<uint8_t*> (bytes.data()), value.size(), bytes.size()));
                value = bytes;
            }
            return true;
        }
        default:   // rename an element
            any.tag = pick (tags, random);
            return true;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuce();
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    // Only a block that the processor reads is parsed: the check bounds what JUCE's
    // recursive parser gets to see.
    const auto read = savedstate::readStateBlock (data, (int) size, "TESSARON");
    if (seed % 8 == 0 || read.xml == nullptr || maxSize <= headerSize + 1)
        return LLVMFuzzerMutate (data, size, maxSize);

    std::minstd_rand random (seed);
    Node root = nodeOf (*read.xml);
    for (int changes = (int) (random() % 4) + 1; changes > 0; --changes)
    {
        Node changed = root;
        if (! mutate (changed, random))
            continue;

        // Within the bounds a block may reach, less what a save adds (SCALES, the
        // program, the parameters it lacks): a restored block then saves one that is
        // readable again, which StateChecks.h checks. Beyond them the unit tests check
        // the refusal. Nesting goes a little beyond its bound.
        Counts counts;
        count (changed, counts);
        if (counts.elements <= savedstate::maxElements - 64 && counts.attributes <= savedstate::maxAttributes - 128
            && counts.depth <= savedstate::maxNestingDepth + 2)
            root = std::move (changed);
    }

    std::string text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    write (root, text);
    if (headerSize + text.size() + 1 > maxSize)
        return LLVMFuzzerMutate (data, size, maxSize);

    std::memcpy (data + headerSize, text.c_str(), text.size() + 1);
    writeHeader (data, (uint32_t) text.size() + 1);
    return headerSize + text.size() + 1;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    checkRestoring (data, size);
    return 0;
}
