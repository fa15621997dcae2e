#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TessaronProcessor;

/** The last output samples as a triggered oscilloscope trace: 1024 samples from a
    rising zero crossing at least 1025 samples in the past. The editor's tick calls
    refresh(), which repaints only when the trace can have changed. */
class Scope : public juce::Component
{
public:
    explicit Scope (TessaronProcessor&);

    /** Repaints when new samples have arrived, unless the ring was silent and still is. */
    void refresh();
    void paint (juce::Graphics&) override;

    /** A line drawn across the trace (such as a missing audio device); empty for none. */
    void setNotice (const juce::String&);

private:
    TessaronProcessor& processor;
    int refreshedWritePos = -1;
    bool refreshedSilent = false;
    juce::String notice;
};
