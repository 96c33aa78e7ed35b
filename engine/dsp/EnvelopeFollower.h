#pragma once

#include <cmath>

namespace tl
{

// One step of a one-pole follower towards x, with the attack coefficient while x is above the
// value and the release coefficient otherwise. Both candidates are computed and one is kept, so
// the next sample waits only on a multiply, an add and a select; the result is exactly that of
// the chosen coefficient.
inline float followerStep (float value, float x, float attack, float release) noexcept
{
    const float rising = (1.0f - attack) * x + attack * value;
    const float falling = (1.0f - release) * x + release * value;
    return x > value ? rising : falling;
}

// One-pole follower with separate attack and release; the caller rectifies the input.
struct EnvelopeFollower
{
    float value = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;

    inline float step (float x) noexcept
    {
        value = followerStep (value, x, attackCoeff, releaseCoeff);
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
