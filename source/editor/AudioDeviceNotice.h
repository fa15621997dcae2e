#pragma once

#include <juce_core/juce_core.h>

/** The line the standalone application shows while it has no audio device open
    (no sound card, or none that could be opened): where to set one up. Empty while a
    device is open, and always in a plug-in, whose host owns the devices. */
juce::String audioDeviceNotice();

/** True for the messages libjack prints while it looks for a server that is not
    running; these are kept off the error output, every other message of libjack is
    printed as libjack would. */
bool isJackNoServerMessage (const char* message);
