#pragma once

#include <random>
#include <vector>

// Test and benchmark signals; plain C++ so that the DSP tests can use them.
namespace tl::test
{

// n samples of uniform white noise in -amplitude .. amplitude, the same for the same seed.
inline std::vector<float> whiteNoise (int n, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

} // namespace tl::test
