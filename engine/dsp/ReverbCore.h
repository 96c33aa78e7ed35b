#pragma once

#include "DelayLine.h"
#include "LinearRamp.h"

#include <array>
#include <cstddef>
#include <vector>

namespace tl
{

// Schroeder allpass on a buffer of exact length.
struct Allpass
{
    std::vector<float> buffer;
    std::size_t position = 0;
    float gain = 0.0f;

    void prepare (int length, float g)
    {
        buffer.assign ((std::size_t) (length < 1 ? 1 : length), 0.0f);
        position = 0;
        gain = g;
    }

    inline float process (float x) noexcept
    {
        const float f = buffer[position];
        const float w = f * gain + x;
        buffer[position] = w;
        if (++position >= buffer.size())
            position = 0;
        return f - w * gain;
    }

    void clear() noexcept
    {
        for (auto& s : buffer)
            s = 0.0f;
    }
};

// Eight-line feedback delay network with two input diffusers per channel, one-pole damping in
// every line, slow modulation of the line lengths and a size that glides.
struct ReverbCore
{
    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 4;

    double sampleRate = 48000.0;
    std::array<DelayLine, numLines> lines;
    std::array<std::array<Allpass, numDiffusers>, 2> diffusers; // left first
    std::array<float, numLines> damping {};
    double lfo1Phase = 0.0, lfo1Increment = 0.0;
    double lfo2Phase = 0.0, lfo2Increment = 0.0;
    LinearRamp sizeRamp;
    float decayTime = 1.8f;
    float dampingCoefficient = 0.0f;
    float modulationDepth = 0.0f;
    float lastSize = -1.0f, lastDecay = -1.0f;
    std::array<float, numLines> gains {};

    // Sizes every buffer, sets the LFOs and the default voice, then clears the state.
    void prepare (double fs);

    // size 0.3 .. 1.7 (glides), decay time in seconds (60 dB), damping corner in Hz, modulation in ms.
    void setParameters (float size, float time, float dampHz, float modMs) noexcept;

    void processSample (float a, float b, float& left, float& right) noexcept;

    // processSample over n samples; the outputs may be the input arrays.
    void processBlock (const float* a, const float* b, float* left, float* right, int n) noexcept;
    void processBlockWide (const float* a, const float* b, float* left, float* right, int n) noexcept; // AVX2 form
    inline void processBlockBody (const float* a, const float* b, float* left, float* right, int n) noexcept;

    // The network over m <= maxSlice samples, with the LFO sines already in sine1 / sine2.
    inline void runNetwork (const float* a, const float* b, float* left, float* right, int m) noexcept;

    static constexpr int maxSlice = 256;
    double phase1[maxSlice] {}, phase2[maxSlice] {};
    float sine1[maxSlice] {}, sine2[maxSlice] {};

    // Work arrays of the network's passes: the diffused inputs, the size and line gains of each
    // sample, the lines' outputs (read, then damped) and the feedback share of each sample.
    float diffusedA[maxSlice] {}, diffusedB[maxSlice] {};
    float sizeAt[maxSlice] {};
    float lineGainAt[maxSlice][numLines] {};
    float lineOutAt[maxSlice][numLines] {};
    float feedbackShare[maxSlice] {};
    float samplesPerSecondAt[maxSlice] {}, modulationAt[4][maxSlice] {}, fracAt[maxSlice] {};
    int wholeAt[maxSlice] {};

    // Zeroes the lines, diffusers and damping states; positions, ramps and coefficients stay.
    void reset() noexcept;
};

} // namespace tl
