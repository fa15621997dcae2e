#include "ChoiceButtons.h"

#include "Marzel.h"

ChoiceButtons::ChoiceButtons (juce::RangedAudioParameter& parameter, const juce::StringArray& tooltips)
{
    const auto choices = parameter.getAllValueStrings();

    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float value)
    {
        const int selected = juce::roundToInt (value);
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->setToggleState (i == selected, juce::dontSendNotification);
    });

    for (int i = 0; i < choices.size(); ++i)
    {
        auto* button = buttons.add (new juce::TextButton (choices[i]));
        button->setTooltip (tooltips[i]);

        int edges = 0;
        if (i < choices.size() - 1) edges |= juce::Button::ConnectedOnRight;
        if (i > 0)                  edges |= juce::Button::ConnectedOnLeft;
        button->setConnectedEdges (edges);

        // A click sets the value as one gesture; the toggle state follows from the callback.
        button->onClick = [this, i] { attachment->setValueAsCompleteGesture ((float) i); };
        addAndMakeVisible (button);
    }

    attachment->sendInitialUpdate();
}

ChoiceButtons::~ChoiceButtons() = default;

void ChoiceButtons::resized()
{
    const auto buttonFont = marzel::font (12.5f, juce::Font::bold);

    std::vector<float> shares;
    float total = 0.0f;
    for (auto* button : buttons)
    {
        shares.push_back (buttonFont.getStringWidthFloat (button->getButtonText()) + 20.0f);
        total += shares.back();
    }

    // Rounding both edges of every button tiles the row without gaps.
    float position = 0.0f;
    for (int i = 0; i < buttons.size(); ++i)
    {
        const float next = position + (float) getWidth() * shares[(size_t) i] / total;
        const int left = juce::roundToInt (position);
        buttons[i]->setBounds (left, 0, juce::roundToInt (next) - left, getHeight());
        position = next;
    }
}
