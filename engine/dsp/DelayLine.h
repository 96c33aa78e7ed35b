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

    // push (in[i]) then out[i] = read (d), for i = 0 .. n - 1, with 0 <= d <= mask; in and out
    // must not overlap. The samples d or more back come straight from in, the others from the
    // ring, then the block goes into the ring: loops without a step-by-step dependence.
    void delayBlock (const float* in, float* out, int n, int d) noexcept
    {
        const int fromRing = n < d ? n : d;
        for (int i = 0; i < fromRing; ++i)
            out[i] = buffer[(std::size_t) ((writeIndex + i - d) & mask)];
        for (int i = fromRing; i < n; ++i)
            out[i] = in[i - d];
        pushBlock (in, n);
    }

    // push (in[i]) for i = 0 .. n - 1.
    void pushBlock (const float* in, int n) noexcept
    {
        for (int i = 0; i < n;)
        {
            const int room = mask + 1 - writeIndex;
            const int run = n - i < room ? n - i : room;
            for (int t = 0; t < run; ++t)
                buffer[(std::size_t) (writeIndex + t)] = in[i + t];
            i += run;
            writeIndex = (writeIndex + run) & mask;
        }
    }

    // push (in[i]) then out[i] = readFractional (distance[i]), for i = 0 .. n - 1; in and out
    // must not overlap. When every read lies behind the first push (each distance, and the
    // longest the ring allows, at least n), the reads run first and the pushes as a block.
    void delayFractionalBlock (const float* in, const float* distance, float* out, int n) noexcept
    {
        bool readsAhead = n <= mask - 2;
        for (int i = 0; i < n; ++i)
            if (! (distance[i] >= (float) n))
                readsAhead = false;
        if (readsAhead)
        {
            const int w0 = writeIndex;
            bool fixed = n > 0;
            for (int i = 0; i < n; ++i)
                if (distance[i] != distance[0])
                    fixed = false;
            int whole = 0;
            float frac = 0.0f;
            if (fixed)
                splitDistance (distance[0], whole, frac);
            const int first = (w0 - whole - 1) & mask; // the older sample of the first read
            if (fixed && first + n + 1 <= mask + 1)
            {
                // One distance for the block, a fixed delay: the reads are one contiguous run.
                const float* const run = buffer.data() + first;
                for (int i = 0; i < n; ++i)
                    out[i] = run[i + 1] + (run[i] - run[i + 1]) * frac;
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    out[i] = readFractionalAt (w0 + i + 1, distance[i]);
            }
            pushBlock (in, n);
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            push (in[i]);
            out[i] = readFractional (distance[i]);
        }
    }

    // Linear interpolation at a fractional distance, limited to 0 .. mask - 2.
    inline float readFractional (float distance) const noexcept { return readFractionalAt (writeIndex, distance); }

    // readFractional as it would read with the write index at `write` (a pass that reads ahead
    // of its pushes gives the index each sample would see).
    inline float readFractionalAt (int write, float distance) const noexcept
    {
        int i;
        float frac;
        splitDistance (distance, i, frac);
        const float a = buffer[(std::size_t) ((write - i - 1) & mask)];
        const float b = buffer[(std::size_t) ((write - i - 2) & mask)];
        return a + (b - a) * frac;
    }

    // The distance limited to 0 .. mask - 2, in whole samples and the fraction beyond them.
    inline void splitDistance (float distance, int& whole, float& frac) const noexcept
    {
        const float top = (float) (mask - 2);
        if (distance > top) distance = top;
        if (! (distance > 0.0f)) distance = 0.0f;
        whole = (int) distance;
        frac = distance - (float) whole;
    }

    void clear() noexcept
    {
        for (auto& s : buffer)
            s = 0.0f;
    }
};

} // namespace tl
