#pragma once

#include "../Settings.h"

#include <cstdint>

namespace tl
{

// One compressor Character. Eight 32-bit values; the last is a flag (0 or 1).
struct DynamicsCharacter
{
    float ratio;
    float attackMs;
    float releaseMs;
    float kneeDb;
    float detectorBlend;  // 0 peak detector .. 1 RMS detector
    float colourScale;    // multiplies dyn_color
    float secondRatio;    // 0: none; above 8 dB over the threshold the slope steepens to it
    std::int32_t programRelease;
};

// Indexed by dyn_char: Clean, Smooth, Punch, Vintage, Broadcast.
inline constexpr DynamicsCharacter dynamicsCharacters[5] = {
    { 3.0f, 5.0f, 90.0f, 6.0f, 0.5f, 0.15f, 0.0f, 0 },
    { 3.0f, 10.0f, 300.0f, 10.0f, 1.0f, 0.25f, 0.0f, 1 },
    { 8.0f, 0.6f, 70.0f, 2.0f, 0.0f, 0.45f, 0.0f, 0 },
    { 2.5f, 18.0f, 450.0f, 18.0f, 1.0f, 0.6f, 0.0f, 0 },
    { 2.0f, 3.0f, 150.0f, 6.0f, 0.6f, 0.15f, 6.0f, 0 },
};

inline const DynamicsCharacter& dynamicsCharacterRow (int index) noexcept
{
    return dynamicsCharacters[index < 0 ? 0 : (index > 4 ? 4 : index)];
}

// Compressor threshold in dBFS for dyn_macro: -4 at 0, -36 at 100.
inline float compressorThresholdDb (float amount) noexcept { return -4.0f - 0.32f * amount; }

// Fixed make-up gain in dB for a threshold and slope factor q = 1 - 1/ratio.
inline float compressorMakeUpDb (float thresholdDb, float q) noexcept
{
    const float below = -12.0f - thresholdDb;
    return (below > 0.0f ? below : 0.0f) * 0.6f * q;
}

// Static reduction (positive dB) of the first stage: a quadratic knee of width kneeDb around the threshold.
inline float kneeReductionDb (float overDb, float kneeDb, float q) noexcept
{
    const float absOver = overDb < 0.0f ? -overDb : overDb;
    if (kneeDb >= 2.0f * absOver)
    {
        const float t = overDb + kneeDb * 0.5f;
        return t * t * q / (2.0f * kneeDb);
    }
    return overDb > 0.0f ? overDb * q : 0.0f;
}

// The static input/output law of the Dynamics module (input and output in dB), as the graph draws it:
// no glide, ballistics, colour or de-esser. The gate acts on the static level and the compressor on
// the gated level, in the order the module runs them.
float dynamicsCurve (const Settings& settings, float inputDb) noexcept;

} // namespace tl
