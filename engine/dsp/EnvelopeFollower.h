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

    inline float step (float x) noexcept
    {
        const float c = x > value ? attackCoeff : releaseCoeff;
        value = (1.0f - c) * x + c * value;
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
