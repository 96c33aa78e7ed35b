#pragma once

#include <cmath>

namespace tl
{

// Linear parameter smoother: a new target restarts the ramp over its full length.
struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int remaining = 0;
    int length = 1;

    void setLength (double seconds, double sampleRate) noexcept
    {
        const int samples = (int) std::floor (seconds * sampleRate);
        length = samples < 1 ? 1 : samples;
    }

    void snapTo (float v) noexcept
    {
        current = target = v;
        remaining = 0;
    }

    void setTarget (float v) noexcept
    {
        if (v == target) // a NaN compares unequal and so restarts the ramp
            return;
        target = v;
        remaining = length;
        step = (v - current) / (float) length;
    }

    inline float advance() noexcept
    {
        if (remaining > 0)
        {
            --remaining;
            current += step;
            if (remaining == 0)
                current = target;
        }
        return current;
    }

    // The next n values of advance() into out: once the ramp has ended the rest is one value,
    // so loops over the array vectorise where a per-sample advance would not.
    void fill (float* out, int n) noexcept
    {
        int i = 0;
        for (; i < n && remaining > 0; ++i)
            out[i] = advance();
        const float value = current;
        for (; i < n; ++i)
            out[i] = value;
    }

    bool isResting() const noexcept { return remaining == 0 && current == target; }
    bool restsAtZero() const noexcept { return current == 0.0f && target == 0.0f; }
};

} // namespace tl
