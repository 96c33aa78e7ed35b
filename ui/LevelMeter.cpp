/*
 * Converts linear amplitudes to dB and draws them as a vertical bar meter. setLevels holds all the
 * ballistics and paint only reads the three stored dB values, so painting never changes the state.
 */
#include "ui/LevelMeter.h"

#include "ui/look/Palette.h"

#include <cmath>
#include <tuple>

namespace tl::ui
{
namespace
{
// Both are counted in setLevels calls: at one call per 33 ms, the hold lasts about 1.5 s and the
// bar falls about 45 dB per second.
constexpr int holdUpdates = 45;
constexpr float fallPerUpdate = 1.5f;

// Zero or negative input skips the logarithm and gives the -100 dB floor; 0.5 gives about -6 dB.
float toDb (float amplitude)
{
    return amplitude > 0.0f ? juce::jmax (20.0f * std::log10 (amplitude), -100.0f) : -100.0f;
}
} // namespace

juce::Colour levelColour (float db, bool zone)
{
    if (db > -3.0f)
        return Palette::red;
    if (db > -12.0f)
        return Palette::amber;
    if (zone && db > -24.0f)
        return Palette::green;
    return Palette::accent;
}

LevelMeter::~LevelMeter() = default;

void LevelMeter::setLevels (float peak, float rms)
{
    const auto p = toDb (peak);
    const auto shown = std::make_tuple (peakDb, rmsDb, holdDb);
    rmsDb = toDb (rms);
    peakDb = juce::jmax (peakDb - fallPerUpdate, p);

    // An equal peak restarts the hold too. When the hold runs out, the line jumps to the current
    // peak, not to the falling bar.
    if (p >= holdDb)
    {
        holdDb = p;
        holdTicks = holdUpdates;
    }
    else if (--holdTicks <= 0)
    {
        holdDb = p;
        holdTicks = holdUpdates;
    }

    // A silent or steady meter costs no drawing.
    if (std::make_tuple (peakDb, rmsDb, holdDb) != shown)
        repaint();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Level to y, clamped to the meter: at 120 px height, -18 dB lands at 36.
    const auto y = [h] (float db) { return h - h * juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f); };

    g.setColour (Palette::control);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    if (showZone)
    {
        g.setColour (Palette::green.withAlpha ((juce::uint8) 31));
        g.fillRect (0.0f, 0.2f * h, w, 0.2f * h);
        if (w > 0.0f)
        {
            g.setColour (Palette::green.withAlpha ((juce::uint8) 153));
            g.fillRect (0.0f, (float) (int) (h - 0.7f * h), w, 1.0f);
        }
    }

    const auto bar = [&] (float db, juce::Colour colour) {
        const auto top = y (db);
        const auto height = (h - 1.0f) - top;
        if (height > 0.0f && w > 2.0f)
        {
            g.setColour (colour);
            g.fillRoundedRectangle (1.0f, top, w - 2.0f, height, 3.0f);
        }
    };
    // The RMS bar goes second, over the translucent peak.
    bar (peakDb, levelColour (peakDb, showZone).withAlpha ((juce::uint8) 89));
    bar (rmsDb, levelColour (rmsDb, showZone));

    if (holdDb > -60.0f && w > 2.0f)
    {
        g.setColour (Palette::text.withAlpha ((juce::uint8) 204));
        g.fillRect (1.0f, (float) (int) y (holdDb), w - 2.0f, 1.0f);
    }
}
} // namespace tl::ui
