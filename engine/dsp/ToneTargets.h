#pragma once

// The Tone module's mapping from settings to equaliser targets, kept free of any DSP state so
// that the editor can draw exactly the curve the module applies.

#include "../Settings.h"

namespace tl
{

// One voicing of the Tone module, as reached at Amount 50.
struct ToneCharacter
{
    float lowShelfDb;
    float bodyDb;
    float charBandDb;
    float charBandHz;
    float presenceDb;
    float airDb;
    float warmthPercent;
    float lowCutHz;
    float highCutHz;
};

// Indexed by tone_char: "Natural", "Modern Pop", "R&B", "Rap", "Radio".
inline constexpr ToneCharacter toneCharacterTable[5] = {
    { 0.0f, 0.0f, 0.0f, 1000.0f, 1.0f, 1.5f, 0.0f, 20.0f, 20000.0f },
    { -1.0f, -3.0f, 0.0f, 1000.0f, 2.5f, 4.0f, 10.0f, 100.0f, 20000.0f },
    { 1.5f, 1.5f, -1.0f, 800.0f, -0.5f, 1.5f, 25.0f, 20.0f, 16000.0f },
    { -2.0f, -2.0f, 1.0f, 1500.0f, 4.0f, 1.5f, 15.0f, 120.0f, 20000.0f },
    { 0.0f, 0.0f, 3.0f, 1500.0f, 2.0f, 0.0f, 30.0f, 300.0f, 4000.0f },
};

// The ten values the equaliser is designed from.
struct ToneTargets
{
    float low = 0.0f;      // dB, low shelf at 120 Hz
    float body = 0.0f;     // dB, 300 Hz band
    float charGain = 0.0f; // dB
    float charFreq = 1000.0f;
    float mid = 0.0f;      // dB
    float midFreq = 1000.0f;
    float presence = 0.0f; // dB, 4 kHz band
    float air = 0.0f;      // dB, high shelf at 12 kHz
    float lowCut = 20.0f;  // Hz
    float highCut = 20000.0f;
};

ToneTargets mapToneTargets (const Settings& s) noexcept;

// Warmth amount 0..1: the Character's warmth scaled by Amount plus the user's warmth.
float toneWarmthTarget (const Settings& s) noexcept;

} // namespace tl
