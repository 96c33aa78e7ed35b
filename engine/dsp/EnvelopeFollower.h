#pragma once

#include <cmath>

namespace tl
{

// One-pole follower with separate attack and release; the caller rectifies the input.
struct EnvelopeFollower
{
    float value = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;

    // Both candidates are computed and one is kept, so the next sample waits only on a multiply,
    // an add and a select; the value is exactly that of the chosen coefficient.
    inline float step (float x) noexcept
    {
        const float rising = (1.0f - attackCoeff) * x + attackCoeff * value;
        const float falling = (1.0f - releaseCoeff) * x + releaseCoeff * value;
        value = x > value ? rising : falling;
        return value;
    }
};

// exp(-1 / (t fs)) for a positive time, 0 (instant) otherwise.
inline float onePoleCoefficient (double seconds, double sampleRate) noexcept
{
    return seconds > 0.0 ? (float) std::exp (-1.0 / (seconds * sampleRate)) : 0.0f;
}

inline void envelopeCoefficients (EnvelopeFollower& f, double attack, double release, double sampleRate) noexcept
{
    f.attackCoeff = onePoleCoefficient (attack, sampleRate);
    f.releaseCoeff = onePoleCoefficient (release, sampleRate);
}

} // namespace tl
