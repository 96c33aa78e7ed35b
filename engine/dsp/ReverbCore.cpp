#include "ReverbCore.h"

#include "WideLoops.h"
#include "FastMath.h"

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

TL_ALWAYS_INLINE void ReverbCore::runNetwork (const float* inA, const float* inB, float* left, float* right, int m) noexcept
{
    // Local copies of the states: the line writes could alias members, which would otherwise
    // send every damping state and position through memory on each sample.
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
    float* apBuf[2][numDiffusers];
    std::size_t apPos[2][numDiffusers], apLen[2][numDiffusers];
    float apGain[2][numDiffusers];
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < numDiffusers; ++j)
        {
            auto& ap = diffusers[(std::size_t) ch][(std::size_t) j];
            apBuf[ch][j] = ap.buffer.data();
            apPos[ch][j] = ap.position;
            apLen[ch][j] = ap.buffer.size();
            apGain[ch][j] = ap.gain;
        }
    const float dampCoeff = dampingCoefficient;
    const float depth = modulationDepth;
    const float rate = (float) sampleRate;

    for (int i = 0; i < m; ++i)
    {
        const float size = sizeRamp.advance();
        if (std::abs (size - lastSize) > 0.001f || decayTime != lastDecay)
        {
            lastSize = size;
            lastDecay = decayTime;
            for (int k = 0; k < numLines; ++k)
                gain[k] = (float) std::pow (10.0, -3.0 * size * lineSeconds[k] / decayTime);
        }

        // Allpass::process on the local copies.
        float io[2] = { inA[i], inB[i] };
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < numDiffusers; ++j)
            {
                float* const bufAp = apBuf[ch][j];
                const std::size_t pos = apPos[ch][j];
                const float g = apGain[ch][j];
                const float f = bufAp[pos];
                const float w = f * g + io[ch];
                bufAp[pos] = w;
                apPos[ch][j] = pos + 1 >= apLen[ch][j] ? 0 : pos + 1;
                io[ch] = f - w * g;
            }
        const float a = io[0], b = io[1];

        const float s1 = sine1[i], s2 = sine2[i];
        const float mod[4] = { s1 * depth, s2 * depth, -s1 * depth, -s2 * depth };

        const float samplesPerSecond = rate * size;
        // DelayLine::readFractional on the local copies, in lane loops the compiler can vectorise:
        // positions, then the reads, then gain and damping.
        float frac[numLines], x0[numLines], x1[numLines], o[numLines];
        int pos[numLines];
        for (int k = 0; k < numLines; ++k)
        {
            float d = base[k] * samplesPerSecond + mod[k & 3] + modulationMargin;
            const float top = (float) (mask[k] - 2);
            if (d > top) d = top;
            if (! (d > 0.0f)) d = 0.0f;
            const int j = (int) d;
            frac[k] = d - (float) j;
            pos[k] = write[k] - j - 1;
        }
        for (int k = 0; k < numLines; ++k)
        {
            x0[k] = buf[k][pos[k] & mask[k]];
            x1[k] = buf[k][(pos[k] - 1) & mask[k]];
        }
        for (int k = 0; k < numLines; ++k)
        {
            const float v = (x0[k] + (x1[k] - x0[k]) * frac[k]) * gain[k];
            damp[k] = v + dampCoeff * (damp[k] - v);
            o[k] = damp[k];
        }
        float sum = 0.0f;
        for (int k = 0; k < numLines; ++k)
            sum += o[k];

        // Householder feedback: orthogonal, so the loop loses energy only through the gains.
        const float s = 0.25f * sum;
        const float ina = 0.5f * a, inb = 0.5f * b;
        for (int k = 0; k < numLines; ++k)
        {
            buf[k][write[k]] = (k & 1) == 0 ? ina + o[k] - s : inb + o[k] - s;
            write[k] = (write[k] + 1) & mask[k];
        }

        left[i] = 0.45f * (o[0] - o[1] + o[2] + o[3] - o[4] + o[5] - o[6] - o[7]);
        right[i] = 0.45f * (o[0] + o[1] - o[2] + o[3] + o[4] - o[5] - o[6] + o[7]);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < numDiffusers; ++j)
            diffusers[(std::size_t) ch][(std::size_t) j].position = apPos[ch][j];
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
