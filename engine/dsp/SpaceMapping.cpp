#include "SpaceMapping.h"

#include <algorithm>

namespace tl
{

const SpaceCharacter spaceCharacterTable[spaceCharacterCount] = {
    //  time   size   damp Hz   mod ms  reverb  delay  mode
    { 0.45f, 0.55f, 7000.0f, 0.0f, 1.0f, 1.0f, spaceDelayUser },           // Room
    { 1.0f, 0.85f, 11000.0f, 0.15f, 1.0f, 1.0f, spaceDelayUser },          // Plate
    { 1.5f, 1.4f, 5500.0f, 0.35f, 1.0f, 1.0f, spaceDelayUser },            // Hall
    { 0.5f, 0.6f, 6000.0f, 0.0f, 0.35f, 1.6f, spaceDelaySlap },            // Slap
    { 2.4f, 1.65f, 4500.0f, 0.5f, 1.2f, 1.0f, spaceDelayDottedQuarter },   // Dream
};

const double delayRateBeats[delayRateCount] = {
    0.125, 1.0 / 6.0, 0.25, 0.375, 1.0 / 3.0, 0.5, 0.75, 2.0 / 3.0, 1.0, 1.5, 4.0 / 3.0, 2.0, 3.0, 4.0,
};

const SpaceCharacter& spaceCharacterRow (int character) noexcept
{
    return spaceCharacterTable[std::clamp (character, 0, spaceCharacterCount - 1)];
}

double resolveDelayTime (const Settings& s, double bpm) noexcept
{
    const auto& row = spaceCharacterRow (s.spc_char);
    double t = s.spc_dly_ms * 0.001;

    if (row.delayMode == spaceDelaySlap)
        t = 0.08;
    else if (row.delayMode == spaceDelayDottedQuarter)
        t = 90.0 / bpm;
    else if (s.spc_dly_sync)
        t = delayRateBeats[std::clamp (s.spc_dly_rate, 0, delayRateCount - 1)] * 60.0 / bpm;

    // Written so that a zero, negative or NaN tempo still lands inside the limits: a NaN here
    // would otherwise stick in the delay glide for good.
    if (! (t >= 0.001))
        t = 0.001;
    if (! (t <= 2.5))
        t = 2.5;
    return t;
}

} // namespace tl
