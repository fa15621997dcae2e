// The processor's saved state: the parameter tree plus a "SCALES" child.

#include "SavedState.h"

#include "PluginProcessor.h"

#include <cstdlib>

namespace savedstate
{

juce::String centsToText (const std::vector<double>& values)
{
    juce::StringArray tokens;
    for (double value : values)
        tokens.add (juce::String (value, 6));
    return tokens.joinIntoString (" ");
}

std::vector<double> textToCents (const juce::String& text)
{
    std::vector<double> values;
    for (const auto& token : juce::StringArray::fromTokens (text, " ", ""))
    {
        if (token.isEmpty() || values.size() >= mt::maxDegrees)
            continue;
        values.push_back (token.getDoubleValue());
    }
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
    const auto tokens = juce::StringArray::fromTokens (text, " ", "");
    const int count = std::min (128, tokens.size());

    for (int i = 0; i < count; ++i)
        map[(size_t) i] = tokens[i] == "x" ? mt::mutedKey : std::atoi (tokens[i].toRawUTF8());
    return map;
}

} // namespace savedstate

namespace
{
    const juce::Identifier scalesType ("SCALES");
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
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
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
