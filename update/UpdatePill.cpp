/*
 * Draws a rounded button naming the available version and animates a ring around its dot when it
 * appears. show stores the label and colour and, if the pill was hidden, starts a timer; each tick
 * advances the phase that paintButton turns into the ring. The timer stops itself after the last
 * pulse.
 */
#include "update/UpdatePill.h"

#include "ui/look/Fonts.h"
#include "ui/look/Palette.h"

namespace tl::ui
{

namespace
{
constexpr int pulseCount = 3;
constexpr int pulseTicks = 45; // about 1.5 s per pulse at 33 ms
} // namespace

UpdatePill::UpdatePill()
    : juce::Button ("Update"),
      colour (Palette::green)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setVisible (false);
}

UpdatePill::~UpdatePill() = default;

void UpdatePill::show (const update::Release& release)
{
    const auto newLabel = "Update " + release.version;
    const auto available = "Tavorline " + release.version + " is available. Click for details.";
    setTooltip (release.critical ? "Important update: " + available : available);

    const auto newColour = release.critical ? Palette::amber : Palette::green;
    if (newLabel != label || newColour != colour)
    {
        label = newLabel;
        colour = newColour;
        repaint();
    }

    // Repeated calls for a visible pill update its text but don't restart the pulse.
    if (! isVisible())
    {
        setVisible (true);
        pulsesLeft = pulseCount;
        pulsePhase = 0.0f;
        startTimer (33);
    }
}

void UpdatePill::paintButton (juce::Graphics& g, bool mouseOver, bool pressed)
{
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    // Half the height of the inset rectangle, which makes the ends full half circles.
    const auto corner = ((float) getHeight() - 1.0f) * 0.5f;

    g.setColour (colour.withAlpha (pressed ? 0.24f : mouseOver ? 0.18f : 0.11f));
    g.fillRoundedRectangle (r, corner);
    g.setColour (colour.withAlpha (mouseOver ? 0.85f : 0.55f));
    g.drawRoundedRectangle (r, corner, 1.0f);

    const auto dot = juce::Rectangle<float> (10.0f, ((float) getHeight() - 7.0f) * 0.5f, 7.0f, 7.0f);
    g.setColour (colour);
    g.fillEllipse (dot);

    if (pulsesLeft > 0)
    {
        // The ring grows from the dot's 7 pixels towards 18.2 while fading out; at phase 0.5 it is
        // 12.6 wide with alpha 0.3.
        const auto diameter = 7.0f * (1.0f + 1.6f * pulsePhase);
        g.setColour (colour.withAlpha ((1.0f - pulsePhase) * 0.6f));
        g.drawEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (dot.getCentre()), 1.2f);
    }

    g.setFont (uiFont (12.0f, true));
    g.setColour (mouseOver ? Palette::text : colour.interpolatedWith (Palette::text, 0.35f));
    g.drawFittedText (label, 22, 0, getWidth() - 32, getHeight(), juce::Justification::centredLeft, 1, 0.8f);
}

void UpdatePill::timerCallback()
{
    pulsePhase += 1.0f / (float) pulseTicks;
    if (pulsePhase >= 1.0f - 1.0e-4f) // 45 float steps of 1/45 may fall just short of 1
    {
        --pulsesLeft;
        pulsePhase = 0.0f;
        if (pulsesLeft <= 0)
        {
            // Keeps the count at 0 when a step is called by hand after the pulses have ended.
            pulsesLeft = 0;
            stopTimer();
        }
    }
    // Also needed after the last step, to clear the ring.
    repaint();
}

} // namespace tl::ui
