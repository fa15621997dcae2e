#include "TuningWheel.h"

#include "Fingerprint.h"
#include "GermanNumbers.h"
#include "Marzel.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

namespace
{
    constexpr int maxWheelPoints = 400;

    /** The cents of the steps 0, 1, 2, ... without stretch that lie below `span`. */
    std::vector<double> pitchesBelow (const mt::Tuning& t, double span)
    {
        const auto n = t.degrees.size();
        std::vector<double> pitches;
        for (size_t i = 0; pitches.size() < (size_t) maxWheelPoints; ++i)
        {
            const double x = (double) (i / n) * t.period + t.degrees[i % n];
            if (! (x < span - 0.01))
                break;
            pitches.push_back (x);
        }
        return pitches;
    }
}

TuningWheel::TuningWheel (TessaronProcessor& p) : processor (p) {}

void TuningWheel::refresh()
{
    mt::Tuning t;
    processor.buildTuning (t, false);

    Fingerprint print;
    print.add (t.period);
    for (auto degree : t.degrees)
        print.add (degree);
    // Which degree a key shows depends on the layout.
    for (int note = 0; note < 128; ++note)
        if (processor.keyboardState.isNoteOnForChannels (0xffff, note))
            print.add (note).add (t.stepForNote (note));

    if (print.value != fingerprint)
    {
        fingerprint = print.value;
        repaint();
    }
}

void TuningWheel::paint (juce::Graphics& g)
{
    mt::Tuning t;
    processor.buildTuning (t, false);
    const int n = (int) t.degrees.size();
    const double period = t.period;
    const double span = period >= 600.0 ? period : 1200.0;

    const float w = (float) getWidth(), h = (float) getHeight();
    const float cx = w / 2.0f, cy = h / 2.0f;
    const float radius = juce::jmin (w, h) / 2.0f - 14.0f;

    auto pointAt = [&] (double cents, float rho) {
        const double theta = cents / span * juce::MathConstants<double>::twoPi;
        return juce::Point<float> (cx + rho * (float) std::sin (theta), cy - rho * (float) std::cos (theta));
    };

    g.setColour (juce::Colour (0x26FFFFFFu));
    g.drawEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, 1.0f);

    for (int mark = 0; mark * 100.0 < span - 0.01; ++mark)
    {
        const bool octave = mark % 12 == 0;
        g.setColour (juce::Colour (octave ? 0x90FFFFFFu : 0x40FFFFFFu));
        g.drawLine ({ pointAt (mark * 100.0, radius - 6.0f), pointAt (mark * 100.0, radius + 6.0f) }, octave ? 2.0f : 1.0f);
    }

    const auto pitches = pitchesBelow (t, span);
    const float inner = 0.62f * radius;

    juce::Path polygon;
    for (size_t i = 0; i < pitches.size(); ++i)
    {
        const auto p = pointAt (pitches[i], inner);
        if (i == 0)
            polygon.startNewSubPath (p);
        else
            polygon.lineTo (p);
    }
    polygon.closeSubPath();
    g.setColour (juce::Colour (0x16FFFFFFu));
    g.fillPath (polygon);
    g.setColour (juce::Colour (0x30FFFFFFu));
    g.strokePath (polygon, juce::PathStrokeType (1.0f));

    const size_t count = pitches.size();
    const float dot = count <= 30 ? 9.2f : count <= 60 ? 6.4f : 4.4f;
    for (size_t i = 0; i < count; ++i)
    {
        g.setColour (i == 0 ? marzel::red : marzel::paper);
        const auto onRing = pointAt (pitches[i], radius);
        g.drawLine ({ pointAt (pitches[i], inner), onRing }, 0.6f);
        g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (onRing));
    }

    for (int note = 0; note < 128; ++note)
    {
        if (! processor.keyboardState.isNoteOnForChannels (0xffff, note))
            continue;
        const long long s = t.stepForNote (note);
        const long long j = juce::jlimit (0LL, (long long) n - 1, s - (long long) n * (long long) std::floor ((double) s / n));
        const auto p = pointAt (std::fmod (std::fmod (t.degrees[(size_t) j], span) + span, span), radius);
        g.setColour (marzel::red.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (juce::Rectangle<float> (26.0f, 26.0f).withCentre (p));
        g.setColour (marzel::red);
        g.fillEllipse (juce::Rectangle<float> (13.0f, 13.0f).withCentre (p));
        g.drawLine ({ { cx, cy }, p }, 2.0f);
    }

    const float hub = 0.84f * radius;
    g.setColour (marzel::ink.withAlpha ((juce::uint8) 0xD9));
    g.fillEllipse (juce::Rectangle<float> (hub, hub).withCentre ({ cx, cy }));

    g.setColour (juce::Colours::white);
    g.setFont (marzel::font (30.0f, juce::Font::bold));
    g.drawText (juce::String (n), juce::Rectangle<float> (cx - 50.0f, cy - 26.0f, 100.0f, 32.0f), juce::Justification::centred, false);
    g.setColour (marzel::muted);
    g.setFont (marzel::font (11.0f, juce::Font::plain));
    g.drawText (n == 1 ? "Stufe" : "Stufen", juce::Rectangle<float> (cx - 50.0f, cy + 4.0f, 100.0f, 14.0f), juce::Justification::centred, false);
    g.drawText (germanNumber (period, 1) + " ct",
                juce::Rectangle<float> (cx - 50.0f, cy + 17.0f, 100.0f, 14.0f), juce::Justification::centred, false);
}

void TuningWheel::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        contextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

juce::PopupMenu TuningWheel::contextMenu()
{
    juce::PopupMenu menu;
    const bool follow = processor.heldNotesFollowTuning();
    menu.addItem (juce::String (juce::CharPointer_UTF8 ("Gehaltene T\xc3\xb6ne folgen der Stimmung")), true, follow,
                  [safe = juce::Component::SafePointer<TuningWheel> (this), follow] {
                      if (safe != nullptr)
                          safe->processor.setHeldNotesFollowTuning (! follow);
                  });
    return menu;
}
