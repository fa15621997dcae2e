#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A shift button whose caption, "◀" or "▶", is drawn as a triangle, because the editor's
    typeface has no glyph for it; the text stays the button's name. */
class ArrowButton : public juce::TextButton
{
public:
    explicit ArrowButton (bool pointsRight);
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

private:
    bool pointsRight;
};
