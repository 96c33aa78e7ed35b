#include "ToneTargets.h"

#include <algorithm>
#include <cmath>

namespace tl
{

namespace
{
// Amount 0..100 maps to a scale of 0..2 on the Character row.
struct CharacterScale
{
    const ToneCharacter& row;
    float e;
};

CharacterScale characterScale (const Settings& s) noexcept
{
    const int c = std::clamp (s.tone_char, 0, 4);
    return { toneCharacterTable[c], std::clamp (s.tone_macro, 0.0f, 100.0f) / 50.0f };
}
} // namespace

ToneTargets mapToneTargets (const Settings& s) noexcept
{
    const auto [r, e] = characterScale (s);
    const float g = std::min (e, 1.0f);

    ToneTargets t;
    t.low = e * r.lowShelfDb + s.tone_low;
    t.body = e * r.bodyDb;
    t.charGain = e * r.charBandDb;
    t.charFreq = r.charBandHz;
    t.mid = s.tone_mid;
    t.midFreq = s.tone_mid_freq;
    t.presence = e * r.presenceDb + s.tone_pres;
    t.air = e * r.airDb + s.tone_air;
    // The Character's cuts move geometrically away from 20 Hz / 20 kHz up to Amount 50;
    // the user's cuts act as floor and ceiling.
    t.lowCut = std::max (20.0f * std::pow (r.lowCutHz / 20.0f, g), s.tone_lcut);
    t.highCut = std::min (20000.0f * std::pow (r.highCutHz / 20000.0f, g), s.tone_hcut);
    return t;
}

float toneWarmthTarget (const Settings& s) noexcept
{
    const auto [r, e] = characterScale (s);
    return std::clamp (e * r.warmthPercent + s.tone_warmth, 0.0f, 100.0f) / 100.0f;
}

} // namespace tl
