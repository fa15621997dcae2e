#pragma once

#include "plugin/PluginProcessor.h"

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
