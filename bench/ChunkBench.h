#pragma once

#include "tests/support/Signals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// The harness the stage benchmarks share: a stage alone on stereo audio in the chain's
// 256-sample chunks at 48 kHz, reporting seconds of audio per second of CPU as realtime_x.
namespace tl::bench
{

constexpr double chunkRate = 48000.0;
constexpr int chunkSize = 256;

inline std::vector<float> noise (unsigned seed, float amplitude, int length = chunkSize * 64)
{
    return tl::test::whiteNoise (length, amplitude, seed);
}

// Copies chunks from a looping stereo source (its length a multiple of chunkSize) into the work
// buffers and calls process (left, right, n) on them.
template <typename Process>
void runChunks (benchmark::State& state, const std::vector<float>& left, const std::vector<float>& right, Process&& process)
{
    float l[chunkSize], r[chunkSize];
    size_t position = 0;
    int64_t samples = 0;
    for (auto _ : state)
    {
        std::copy_n (left.begin() + (std::ptrdiff_t) position, chunkSize, l);
        std::copy_n (right.begin() + (std::ptrdiff_t) position, chunkSize, r);
        position = (position + chunkSize) % left.size();
        process (l, r, chunkSize);
        benchmark::DoNotOptimize (l);
        benchmark::DoNotOptimize (r);
        samples += chunkSize;
    }
    state.SetItemsProcessed (samples);
    state.counters["realtime_x"] = benchmark::Counter ((double) samples / chunkRate, benchmark::Counter::kIsRate);
}

template <typename Process>
void runChunks (benchmark::State& state, float amplitude, Process&& process)
{
    runChunks (state, noise (1, amplitude), noise (2, amplitude), process);
}

} // namespace tl::bench
