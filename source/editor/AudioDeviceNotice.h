#pragma once

#include <juce_core/juce_core.h>

/** The line the standalone application shows while it has no audio device open
    (no sound card, or none that could be opened): where to set one up. Empty while a
    device is open, and always in a plug-in, whose host owns the devices. */
juce::String audioDeviceNotice();
