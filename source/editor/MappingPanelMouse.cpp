// What the hand does on the mapping page: hit testing, clicks that play, drags that
// connect a key and a step, learn mode's clicks and the context menu of a key.

#include "MappingPanel.h"
#include "Marzel.h"

#include "plugin/PluginProcessor.h"

#include <cmath>

int MappingPanel::keyAt (juce::Point<float> p) const
{
    // Black keys lie on top of the white ones, so they are asked first.
    for (const bool black : { true, false })
        for (int k = firstKey; k < firstKey + shownKeys && k < 128; ++k)
            if (isBlackKey (k) == black && pianoKeyBounds (k).contains (p))
                return k;
    return -1;
}

std::int64_t MappingPanel::stepAt (juce::Point<float> p) const
{
    if (! stripArea.contains (p))
        return noDegree;
    const double cw = stripArea.getWidth() / (double) degreeCells;
    const auto cell = std::min ((std::int64_t) std::floor ((p.x - stripArea.getX()) / cw), (std::int64_t) degreeCells - 1);
    return firstDegree + cell;
}

int MappingPanel::noteForStep (std::int64_t step) const
{
    if (tuning.layout == mt::continuousLayout)
    {
        const auto note = step + tuning.rootNote - tuning.transpose;
        if (note >= 0 && note <= 127)
            return (int) note;
    }

    for (int m = 0; m < 128; ++m)
    {
        if (tuning.layout == mt::keyMapLayout && tuning.keyMap[(size_t) m] == mt::mutedKey)
            continue;
        if (tuning.stepForNote (m) == step)
            return m;
    }
    return -1;
}

//==============================================================================
void MappingPanel::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    dragKey = -1;
    dragDegree = noDegree;
    dragPos = e.position;

    if (const int key = keyAt (e.position); key >= 0)
    {
        selectedKey = key;
        showKeyIfHidden (key);
        selectListRow (key);
        refresh (true);

        if (e.mods.isPopupMenu())
        {
            showNoteMenu (key);
            return;
        }

        playPreview (key);
        dragKey = key;
        return;
    }

    const auto step = stepAt (e.position);
    if (step == noDegree)
        return;

    if (learnButton.getToggleState())
    {
        if (selectedKey >= 0 && selectedKey <= 127)
            mapKey (selectedKey, step);
        refresh (true);
        playPreview (selectedKey);   // so the user hears the result

        selectedKey = std::min (std::max (selectedKey, -1), 126) + 1;
        showKeyIfHidden (selectedKey);
        selectListRow (selectedKey);
        refresh (true);
        return;
    }

    dragDegree = step;
    releasePreview();
    if (const int note = noteForStep (step); note >= 0)
        playPreview (note);
}

void MappingPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragKey < 0 && dragDegree == noDegree)
        return;

    dragPos = e.position;
    dragging = e.getDistanceFromDragStart() > 6;
    repaint();
}

void MappingPanel::mouseUp (const juce::MouseEvent& e)
{
    releasePreview();

    if (dragging)
    {
        if (dragKey < 0)
        {
            if (const int key = keyAt (e.position); key >= 0)
            {
                mapKey (key, dragDegree);
                selectedKey = key;
                showKeyIfHidden (key);
                selectListRow (key);
                refresh (true);
            }
        }
        else if (const auto step = stepAt (e.position); step != noDegree)
        {
            mapKey (dragKey, step);
        }
    }

    dragging = false;
    dragKey = -1;
    dragDegree = noDegree;
    refresh (true);
}

//==============================================================================
juce::PopupMenu MappingPanel::noteMenu (int key) const
{
    const bool muted = effectiveMap[(size_t) juce::jlimit (0, 127, key)] == mt::mutedKey;

    juce::PopupMenu menu;
    menu.addSectionHeader (noteName (key));
    menu.addItem (1, "Stumm schalten", ! muted);
    menu.addItem (2, juce::String::fromUTF8 ("Wie „Fortlaufend“"));
    menu.addItem (3, juce::String::fromUTF8 ("Wie „Klaviergriff“"));
    menu.addItem (4, juce::String::fromUTF8 ("Eine Stufe höher"), ! muted);
    menu.addItem (5, "Eine Stufe tiefer", ! muted);
    return menu;
}

void MappingPanel::showNoteMenu (int key)
{
    // A menu is a window of its own: without the kit it would take JUCE's default look.
    auto menu = noteMenu (key);
    menu.setLookAndFeel (&marzel::dialogLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                                  [safe = juce::Component::SafePointer<MappingPanel> (this), key] (int result)
                                  {
                                      if (safe != nullptr)
                                          safe->applyNoteMenuChoice (key, result);
                                  });
}

void MappingPanel::applyNoteMenuChoice (int key, int choice)
{
    if (choice < 1 || choice > 5 || key < 0 || key > 127)
        return;

    auto map = processor.effectiveKeyMap();
    auto& entry = map[(size_t) key];

    switch (choice)
    {
        case 1: entry = mt::mutedKey; break;
        case 2: entry = key - tuning.rootNote; break;
        case 3:
        {
            auto piano = tuning;
            piano.layout = mt::pianoFingeringLayout;
            piano.transpose = 0;
            entry = piano.stepForNote (key);
            break;
        }
        default:
            if (entry == mt::mutedKey)   // the menu offers no shift on a muted key
                return;
            entry += choice == 4 ? 1 : -1;
            break;
    }

    processor.setKeyMap (map);
    refresh (true);
}
