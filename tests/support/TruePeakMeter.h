#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// A reference true-peak meter for the tests: 16x oversampling with a long Kaiser-windowed sinc
// (64 taps on each side, in double precision), well beyond what a 4x broadcast meter resolves.
// It shares no code with the limiter's own estimate.
namespace tl::test
{

class TruePeakMeter
{
public:
    static constexpr int factor = 16;
    static constexpr int half = 64;

    TruePeakMeter()
    {
        constexpr double pi = 3.141592653589793;
        constexpr double beta = 10.0;
        kernel.assign ((size_t) (factor - 1) * 2 * half, 0.0);
        for (int phase = 1; phase < factor; ++phase)
            for (int j = -half + 1; j <= half; ++j)
            {
                const double d = (double) phase / factor - j; // from tap j to the point n + phase / factor
                const double r = d / (half + 1.0);
                const double window = bessel0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / bessel0 (beta);
                kernel[(size_t) ((phase - 1) * 2 * half + j + half - 1)] = std::sin (pi * d) / (pi * d) * window;
            }
    }

    // The largest magnitude of the band-limited signal through x, with silence on both sides.
    double peak (const std::vector<float>& x) const
    {
        const int n = (int) x.size();
        std::vector<double> padded ((size_t) (n + 2 * half + block), 0.0);
        std::copy (x.begin(), x.end(), padded.begin() + half);
        double result = 0.0;
        for (float v : x)
            result = std::max (result, (double) std::abs (v));
        // Point n + phase / factor for n = -1 .. size - 1 (the tails past both ends included).
        for (int phase = 0; phase < factor - 1; ++phase)
        {
            const double* h = kernel.data() + (size_t) phase * 2 * half;
            for (int start = 0; start < n + 1; start += block)
            {
                double acc[block] {};
                for (int j = 0; j < 2 * half; ++j)
                    for (int t = 0; t < block; ++t)
                        acc[t] += h[j] * padded[(size_t) (start + t + j)];
                for (int t = 0; t < block && start + t < n + 1; ++t)
                    result = std::max (result, std::abs (acc[t]));
            }
        }
        return result;
    }

    double peak (const std::vector<float>& left, const std::vector<float>& right) const
    {
        return std::max (peak (left), peak (right));
    }

private:
    static constexpr int block = 8;
    std::vector<double> kernel;

    static double bessel0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }
};

} // namespace tl::test
