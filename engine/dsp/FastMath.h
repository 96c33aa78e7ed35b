#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Inline single-precision tanh, exp, log10 and sin(2 pi phase) for the per-sample paths.
// Each works internally in double precision, so the float result is within one unit in the
// last place of the exact value (almost always the correctly rounded one). They exist because
// the library calls cost several times more and cannot be inlined. Arguments outside the
// ranges handled here (NaN, infinities, non-positive logarithms) go to the library functions,
// so those cases behave exactly as before.

namespace tl::fastmath
{

namespace detail
{
// Nearest integer for |x| < 2^51 by the 1.5 * 2^52 trick: the baseline instruction set has no
// rounding instruction, and nearbyint would be a library call. Exact without -ffast-math.
inline double roundToInteger (double x) noexcept
{
    constexpr double shifter = 6755399441055744.0;
    return (x + shifter) - shifter;
}

// 2^(j / 32), j = 0 .. 31.
inline constexpr double exp2Table[32] = { 1.0, 1.0218971486541166, 1.0442737824274138, 1.0671404006768237, 1.0905077326652577, 1.1143867425958924, 1.1387886347566916, 1.1637248587775775, 1.189207115002721, 1.215247359980469, 1.241857812073484, 1.2690509571917332, 1.2968395546510096, 1.3252366431597413, 1.3542555469368927, 1.383909881963832, 1.4142135623730951, 1.4451808069770467, 1.4768261459394993, 1.5091644275934228, 1.5422108254079407, 1.5759808451078865, 1.6104903319492543, 1.645755478153965, 1.681792830507429, 1.718619298122478, 1.7562521603732995, 1.7947090750031072, 1.8340080864093424, 1.8741676341103, 1.9152065613971474, 1.9571441241754002 };

// e^x for |x| below about 700, relative error under 2e-12: x = (32 n + j) ln2 / 32 + r with
// |r| <= ln2 / 64, e^r by its series to r^4, 2^(j/32) from the table, 2^n into the exponent.
inline double expDouble (double x) noexcept
{
    constexpr double scaleIn = 46.16624130844683;       // 32 / ln 2
    constexpr double step = 0.021660849392498290;        // ln 2 / 32
    constexpr double shifter = 6755399441055744.0;       // 1.5 * 2^52
    const double shifted = x * scaleIn + shifter;
    uint64_t shiftedBits;
    std::memcpy (&shiftedBits, &shifted, sizeof shiftedBits);
    const auto k = (int32_t) (uint32_t) shiftedBits; // the rounded x * 32 / ln 2
    const double kd = shifted - shifter;
    const double r = x - kd * step;
    const double r2 = r * r;
    const double p = (1.0 + r) + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * (1.0 / 24.0));
    const auto bits = (uint64_t) ((int64_t) (k >> 5) + 1023) << 52;
    double scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * exp2Table[k & 31] * scale;
}
} // namespace detail

// tanh in single precision.
inline float tanh (float x) noexcept
{
    if (! (std::abs (x) < 10.0f))
        return x != x ? x : (x > 0.0f ? 1.0f : -1.0f); // NaN stays NaN; beyond 10 the float is ±1
    const double d = x;
    const double ad = std::abs (d);
    if (ad < 0.3)
    {
        // Odd Taylor series; at |x| < 0.3 the terms fall by about 27x each.
        const double z = d * d;
        double p = 21844.0 / 6081075.0;
        p = p * z - 1382.0 / 155925.0;
        p = p * z + 62.0 / 2835.0;
        p = p * z - 17.0 / 315.0;
        p = p * z + 2.0 / 15.0;
        p = p * z - 1.0 / 3.0;
        return (float) (d * (1.0 + z * p)); // keeps the sign of -0
    }
    const double t = 1.0 - 2.0 / (detail::expDouble (2.0 * ad) + 1.0);
    return (float) (x < 0.0f ? -t : t);
}

// e^x in single precision.
inline float exp (float x) noexcept
{
    if (! (std::abs (x) < 87.0f))
        return std::exp (x); // NaN, infinities, overflow and underflow as the library has them
    return (float) detail::expDouble ((double) x);
}

// 10^(db / 20): decibels to a linear gain.
inline float dbToGain (float db) noexcept
{
    if (! (std::abs (db) < 750.0f))
        return (float) std::pow (10.0, (double) db * 0.05);
    return (float) detail::expDouble ((double) db * 0.11512925464970229); // ln 10 / 20
}

// log10 in single precision.
inline float log10 (float x) noexcept
{
    if (! (x >= 1.17549435e-38f && x <= 3.40282347e+38f))
        return std::log10 (x); // zero, negative, subnormal, infinite or NaN
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    // x = m 2^e with m in [sqrt(1/2), sqrt(2)).
    int e = (int) (bits >> 23) - 127;
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float mf;
    std::memcpy (&mf, &bits, sizeof mf);
    double m = mf;
    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        ++e;
    }
    // ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172.
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    double p = 1.0 / 13.0;
    p = p * z + 1.0 / 11.0;
    p = p * z + 1.0 / 9.0;
    p = p * z + 1.0 / 7.0;
    p = p * z + 1.0 / 5.0;
    p = p * z + 1.0 / 3.0;
    const double lnm = 2.0 * (s + s * z * p);
    constexpr double ln2 = 0.6931471805599453;
    constexpr double invLn10 = 0.43429448190325176;
    return (float) (((double) e * ln2 + lnm) * invLn10);
}

// 20 log10(x): a linear amplitude in decibels (the caller applies its floor).
inline float gainToDb (float x) noexcept { return 20.0f * fastmath::log10 (x); }

// sin(2 pi phase) for a phase in cycles (any finite value; LFOs keep theirs in 0 .. 1).
inline float sin2Pi (double phase) noexcept
{
    if (! (std::abs (phase) < 1.0e9))
        return std::sin ((float) (6.283185307179586 * phase));
    double p = phase - detail::roundToInteger (phase); // -0.5 .. 0.5
    // Fold onto -0.25 .. 0.25, where the series converges fast.
    if (p > 0.25)
        p = 0.5 - p;
    else if (p < -0.25)
        p = -0.5 - p;
    const double t = 6.283185307179586 * p;
    const double z = t * t;
    double q = 1.0 / 6227020800.0;
    q = q * z - 1.0 / 39916800.0;
    q = q * z + 1.0 / 362880.0;
    q = q * z - 1.0 / 5040.0;
    q = q * z + 1.0 / 120.0;
    q = q * z - 1.0 / 6.0;
    return (float) (t * (1.0 + z * q));
}

} // namespace tl::fastmath
