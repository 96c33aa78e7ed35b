#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tl::ui
{
// Bar colour for a level: red above -3 dB, amber above -12 dB, green above -24 dB inside the target
// zone, accent otherwise.
juce::Colour levelColour (float db, bool zone);

// A thin vertical meter, -60 dB at the bottom to 0 dB at the top: RMS as a solid bar, the peak as
// a translucent bar falling 1.5 dB per update, and a held-peak line. Fed by the main view's timer.
class LevelMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    LevelMeter() = default;
    ~LevelMeter() override;

    // Linear amplitudes (1.0 = full scale). Updates the ballistics and repaints.
    void setLevels (float peak, float rms);

    void paint (juce::Graphics&) override;

    float getPeakDb() const noexcept { return peakDb; }
    float getRmsDb() const noexcept { return rmsDb; }
    float getHoldDb() const noexcept { return holdDb; }
    int getHoldTicks() const noexcept { return holdTicks; }

    // The target zone (-24 to -12 dB, line at -18 dB); the owner sets it on the input meter.
    bool showZone = false;

private:
    float peakDb = -100.0f;
    float rmsDb = -100.0f;
    float holdDb = -100.0f;
    int holdTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace tl::ui
