#include "ReverbCore.h"

#include "FastMath.h"
#include "WideLoops.h"

#include <algorithm>
#include <cmath>

namespace tl
{

namespace
{
constexpr double twoPi = 6.283185307179586;

// Nominal line lengths in seconds, mutually prime enough in samples to avoid stacked modes.
constexpr double lineSeconds[ReverbCore::numLines] = { 0.0297, 0.0353, 0.0411, 0.0449,
                                                       0.0523, 0.0577, 0.0631, 0.0719 };

// The right diffusers are 0.37 ms longer, which decorrelates the two inputs.
constexpr double diffuserMs[2][ReverbCore::numDiffusers] = { { 4.7, 3.6, 12.7, 9.3 },
                                                             { 5.07, 3.97, 13.07, 9.67 } };

constexpr float diffuserGain = 0.62f;
constexpr float modulationMargin = 32.0f; // keeps the modulated read well clear of the write
} // namespace

void ReverbCore::prepare (double fs)
{
    sampleRate = fs;

    for (int k = 0; k < numLines; ++k)
        lines[(std::size_t) k].prepare (68 + (int) (1.7 * lineSeconds[k] * fs));

    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < numDiffusers; ++j)
            diffusers[(std::size_t) ch][(std::size_t) j].prepare (std::max (1, 4 + (int) (diffuserMs[ch][j] * 0.001 * fs)),
                                                                  diffuserGain);

    lfo1Increment = 0.31 / fs;
    lfo2Increment = 0.47 / fs;
    lfo2Phase = 0.37;

    sizeRamp.setLength (0.15, fs);
    sizeRamp.snapTo (1.0f);

    setParameters (1.0f, 1.8f, 8000.0f, 0.2f);
    reset();
}

void ReverbCore::setParameters (float size, float time, float dampHz, float modMs) noexcept
{
    sizeRamp.setTarget (std::clamp (size, 0.3f, 1.7f));
    decayTime = std::max (time, 0.1f);
    // min/max rather than clamp: at very low rates the upper limit may fall below 500 Hz.
    const double top = 0.45 * sampleRate;
    const double hz = std::min (std::max ((double) dampHz, 500.0), top);
    dampingCoefficient = (float) std::exp (-twoPi * hz / sampleRate);
    modulationDepth = (float) (modMs * 0.001 * sampleRate);
}

void ReverbCore::processSample (float a, float b, float& left, float& right) noexcept
{
    processBlock (&a, &b, &left, &right, 1);
}

TL_ALWAYS_INLINE void ReverbCore::processBlockBody (const float* a, const float* b, float* left, float* right, int n) noexcept
{
    for (int start = 0; start < n; start += maxSlice)
    {
        const int m = std::min (maxSlice, n - start);
        // The LFO sines depend on nothing but the phases, so they are computed ahead in one pass.
        for (int i = 0; i < m; ++i)
        {
            lfo1Phase += lfo1Increment;
            if (lfo1Phase >= 1.0)
                lfo1Phase -= 1.0;
            lfo2Phase += lfo2Increment;
            if (lfo2Phase >= 1.0)
                lfo2Phase -= 1.0;
            phase1[i] = lfo1Phase;
            phase2[i] = lfo2Phase;
        }
        for (int i = 0; i < m; ++i)
        {
            sine1[i] = fastmath::sin2PiFast (phase1[i]);
            sine2[i] = fastmath::sin2PiFast (phase2[i]);
        }
        runNetwork (a + start, b + start, left + start, right + start, m);
    }
}

namespace
{
// One diffuser over a run of samples that does not pass the end of its buffer: each buffer
// sample is read and written once, so the run has no dependence from one sample to the next.
inline void diffuseRun (float* __restrict buffer, float* __restrict io, int run, float g) noexcept
{
    for (int t = 0; t < run; ++t)
    {
        const float f = buffer[t];
        const float w = f * g + io[t];
        buffer[t] = w;
        io[t] = f - w * g;
    }
}

// Allpass::process over n samples of io, in runs split where the buffer wraps.
inline void diffuse (float* buffer, std::size_t length, std::size_t& position, float g, float* io, int n) noexcept
{
    for (int i = 0; i < n;)
    {
        const int run = (int) std::min ((std::size_t) (n - i), length - position);
        diffuseRun (buffer + position, io + i, run, g);
        i += run;
        position += (std::size_t) run;
        if (position >= length)
            position = 0;
    }
}

// The line's new samples: its half of the input plus its output less the feedback share.
inline void writeRun (float* __restrict line, const float* __restrict half, const float (*__restrict out)[ReverbCore::numLines],
                      const float* __restrict share, int k, int run) noexcept
{
    for (int t = 0; t < run; ++t)
        line[t] = 0.5f * half[t] + out[t][k] - share[t];
}
} // namespace

TL_ALWAYS_INLINE void ReverbCore::runNetwork (const float* inA, const float* inB, float* left, float* right, int m) noexcept
{
    // No line is ever shorter than a sub-slice (see below), so within one the reads only reach
    // samples written before it. The network then runs as passes over the sub-slice: sizes and
    // gains, diffusers, line reads, damping, outputs and writes. Per sample the operations and
    // their order are those of the one-sample-at-a-time network, so the audio is the same.
    // Local copies of the states: the line writes could alias members.
    float damp[numLines], gain[numLines], base[numLines];
    float* buf[numLines];
    int mask[numLines], write[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        damp[k] = damping[(std::size_t) k];
        gain[k] = gains[(std::size_t) k];
        base[k] = (float) lineSeconds[k];
        buf[k] = lines[(std::size_t) k].buffer.data();
        mask[k] = lines[(std::size_t) k].mask;
        write[k] = lines[(std::size_t) k].writeIndex;
    }
    const float dampCoeff = dampingCoefficient;
    const float depth = modulationDepth;
    const float rate = (float) sampleRate;

    for (int start = 0; start < m;)
    {
        // The shortest read distance any sample of the sub-slice can have, with margins for the
        // size ramp's rounding and the sine's; a sub-slice no longer than it reads nothing it writes.
        const float lowestSize = 0.99f * std::min (sizeRamp.current, sizeRamp.target);
        float shortest = (float) maxSlice;
        for (int k = 0; k < numLines; ++k)
            shortest = std::min ({ shortest, base[k] * rate * lowestSize - 1.01f * depth + modulationMargin - 1.0f,
                                   (float) (mask[k] - 2) });
        const int L = std::min (m - start, std::max (1, (int) shortest));

        for (int i = 0; i < L; ++i)
        {
            const float size = sizeRamp.advance();
            if (std::abs (size - lastSize) > 0.001f || decayTime != lastDecay)
            {
                lastSize = size;
                lastDecay = decayTime;
                for (int k = 0; k < numLines; ++k)
                    gain[k] = (float) std::pow (10.0, -3.0 * size * lineSeconds[k] / decayTime);
            }
            sizeAt[i] = size;
            for (int k = 0; k < numLines; ++k)
                lineGainAt[i][k] = gain[k];
        }

        std::copy (inA + start, inA + start + L, diffusedA);
        std::copy (inB + start, inB + start + L, diffusedB);
        for (int j = 0; j < numDiffusers; ++j)
        {
            auto& apA = diffusers[0][(std::size_t) j];
            diffuse (apA.buffer.data(), apA.buffer.size(), apA.position, apA.gain, diffusedA, L);
            auto& apB = diffusers[1][(std::size_t) j];
            diffuse (apB.buffer.data(), apB.buffer.size(), apB.position, apB.gain, diffusedB, L);
        }

        // DelayLine::readFractional as each sample would read, times the line gain, line by line.
        // A read moves on by about one sample per sample, so where a line's whole-sample distance
        // stays the same through the sub-slice (nearly always) its reads are one contiguous run.
        for (int i = 0; i < L; ++i)
        {
            const float s1 = sine1[start + i], s2 = sine2[start + i];
            samplesPerSecondAt[i] = rate * sizeAt[i];
            modulationAt[0][i] = s1 * depth;
            modulationAt[1][i] = s2 * depth;
            modulationAt[2][i] = -s1 * depth;
            modulationAt[3][i] = -s2 * depth;
        }
        for (int k = 0; k < numLines; ++k)
        {
            const float top = (float) (mask[k] - 2);
            const float* __restrict const mod = modulationAt[k & 3];
            const float* __restrict const perSecond = samplesPerSecondAt;
            float* __restrict const fracs = fracAt;
            int* __restrict const wholes = wholeAt;
            const float lineBase = base[k];
            int lowest = mask[k], highest = 0;
            for (int i = 0; i < L; ++i)
            {
                float d = lineBase * perSecond[i] + mod[i] + modulationMargin;
                d = fastmath::detail::pick (d > top, top, d);
                d = fastmath::detail::pick (! (d > 0.0f), 0.0f, d);
                const int jd = (int) d;
                fracs[i] = d - (float) jd;
                wholes[i] = jd;
                lowest = std::min (lowest, jd);
                highest = std::max (highest, jd);
            }
            const float* const line = buf[k];
            const int first = (write[k] - lowest - 2) & mask[k]; // the later sample of the first read
            if (lowest == highest && first + L + 1 <= mask[k] + 1)
            {
                const float* const run = line + first;
                for (int i = 0; i < L; ++i)
                {
                    const float x0 = run[i + 1], x1 = run[i];
                    lineOutAt[i][k] = (x0 + (x1 - x0) * fracAt[i]) * lineGainAt[i][k];
                }
            }
            else
            {
                for (int i = 0; i < L; ++i)
                {
                    const int pos = write[k] + i - wholeAt[i] - 1;
                    const float x0 = line[pos & mask[k]];
                    const float x1 = line[(pos - 1) & mask[k]];
                    lineOutAt[i][k] = (x0 + (x1 - x0) * fracAt[i]) * lineGainAt[i][k];
                }
            }
        }

        // Damping: one recursion per line, the eight lines side by side.
        for (int i = 0; i < L; ++i)
            for (int k = 0; k < numLines; ++k)
            {
                const float v = lineOutAt[i][k];
                damp[k] = v + dampCoeff * (damp[k] - v);
                lineOutAt[i][k] = damp[k];
            }

        // Householder feedback: orthogonal, so the loop loses energy only through the gains.
        for (int i = 0; i < L; ++i)
        {
            const float* o = lineOutAt[i];
            float sum = 0.0f;
            for (int k = 0; k < numLines; ++k)
                sum += o[k];
            feedbackShare[i] = 0.25f * sum;
            left[start + i] = 0.45f * (o[0] - o[1] + o[2] + o[3] - o[4] + o[5] - o[6] - o[7]);
            right[start + i] = 0.45f * (o[0] + o[1] - o[2] + o[3] + o[4] - o[5] - o[6] + o[7]);
        }

        for (int k = 0; k < numLines; ++k)
        {
            const float* half = (k & 1) == 0 ? diffusedA : diffusedB;
            for (int i = 0; i < L;)
            {
                const int run = std::min (L - i, mask[k] + 1 - write[k]);
                writeRun (buf[k] + write[k], half + i, lineOutAt + i, feedbackShare + i, k, run);
                i += run;
                write[k] = (write[k] + run) & mask[k];
            }
        }

        start += L;
    }

    for (int k = 0; k < numLines; ++k)
    {
        damping[(std::size_t) k] = damp[k];
        gains[(std::size_t) k] = gain[k];
        lines[(std::size_t) k].writeIndex = write[k];
    }
}

void ReverbCore::reset() noexcept
{
    for (auto& l : lines)
        l.clear();
    for (auto& ch : diffusers)
        for (auto& d : ch)
            d.clear();
    damping.fill (0.0f);
}

TL_WIDE_DISPATCH (void, ReverbCore, processBlock, (const float* a, const float* b, float* left, float* right, int n), (a, b, left, right, n))

} // namespace tl
