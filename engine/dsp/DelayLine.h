#pragma once

#include <cstddef>
#include <vector>

namespace tl
{

// Power-of-two ring of past samples. Only prepare allocates.
struct DelayLine
{
    std::vector<float> buffer;
    int mask = 0;
    int writeIndex = 0;

    void prepare (int minimumLength)
    {
        int size = 1;
        while (size < minimumLength)
            size *= 2;
        buffer.assign ((std::size_t) size, 0.0f);
        mask = size - 1;
        writeIndex = 0;
    }

    inline void push (float x) noexcept
    {
        buffer[(std::size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    // The sample pushed d pushes before the most recent one (d = 0: the sample just pushed).
    inline float read (int d) const noexcept { return buffer[(std::size_t) ((writeIndex - d - 1) & mask)]; }

    // Linear interpolation at a fractional distance, limited to 0 .. mask - 2.
    inline float readFractional (float distance) const noexcept { return readFractionalAt (writeIndex, distance); }

    // readFractional as it would read with the write index at `write` (a pass that reads ahead
    // of its pushes gives the index each sample would see).
    inline float readFractionalAt (int write, float distance) const noexcept
    {
        const float top = (float) (mask - 2);
        if (distance > top) distance = top;
        if (! (distance > 0.0f)) distance = 0.0f;
        const int i = (int) distance;
        const float frac = distance - (float) i;
        const float a = buffer[(std::size_t) ((write - i - 1) & mask)];
        const float b = buffer[(std::size_t) ((write - i - 2) & mask)];
        return a + (b - a) * frac;
    }

    void clear() noexcept
    {
        for (auto& s : buffer)
            s = 0.0f;
    }
};

} // namespace tl
