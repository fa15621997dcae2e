#pragma once

#include "plugin/PluginProcessor.h"

#include <string>

/** A state block (JUCE's binary XML: "VC2!", the length, the text) around the given
    XML text, which need not be valid XML nor UTF-8. */
inline juce::MemoryBlock blockAround (const std::string& xml)
{
    juce::MemoryBlock block;
    const juce::uint32 magic = 0x21324356, length = (juce::uint32) xml.size() + 1;
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (xml.c_str(), xml.size() + 1);
    return block;
}

/** A processor's saved state, and restoring one, as a host does. */
inline juce::MemoryBlock save (TessaronProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (TessaronProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}
