#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class TessaronProcessor;

/** The current scale as points on a circle, against the twelve 100-cent marks of
    equal temperament, with the sounding degrees marked. Draws entirely from a
    tuning snapshot built at every paint; the editor's tick calls refresh(), which
    repaints only when the picture would change. */
class TuningWheel : public juce::Component
{
public:
    explicit TuningWheel (TessaronProcessor&);

    /** Repaints when the scale, the key layout or the sounding notes have changed. */
    void refresh();
    void paint (juce::Graphics&) override;
    /** A right click opens contextMenu(). */
    void mouseDown (const juce::MouseEvent&) override;

    /** The wheel's menu: the switch "Gehaltene Töne folgen der Stimmung". */
    juce::PopupMenu contextMenu();

private:
    TessaronProcessor& processor;
    uint64_t fingerprint = 0;   ///< of what the last refresh saw
};
