#pragma once

#include "update/ReleaseFeed.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tl::ui
{

// The header's "Update 1.2.3" button, shown while an update is available. It pulses three
// times when it appears; the main view handles its click.
class UpdatePill : public juce::Button,
                   private juce::Timer
{
public:
    UpdatePill();
    ~UpdatePill() override;

    // Text, tooltip and colour from the release; makes the pill visible and starts the pulse
    // when it was hidden.
    void show (const update::Release& release);

    const juce::String& getLabel() const noexcept { return label; }
    juce::Colour getColour() const noexcept { return colour; }
    int getPulsesLeft() const noexcept { return pulsesLeft; }
    float getPulsePhase() const noexcept { return pulsePhase; }

    // One 33 ms animation step (public so a test can step the pulse without waiting).
    void timerCallback() override;

protected:
    void paintButton (juce::Graphics& g, bool mouseOver, bool pressed) override;

private:
    juce::String label;
    juce::Colour colour;
    float pulsePhase = 0.0f;
    int pulsesLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatePill)
};

} // namespace tl::ui
