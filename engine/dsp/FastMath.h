#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Inline single-precision tanh, exp, log10 and sin(2 pi phase) for the per-sample paths (the
// library's tanhf and log10f are slow, and no library call inlines into the loops). Each works
// internally in double precision, so the float result is within one unit in the last place of
// the exact value, almost always the correctly rounded one. Arguments outside the ranges handled
// here (NaN, infinities, non-positive logarithms) go to the library functions, so those cases
// behave exactly as before.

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

namespace detail
{
// 1 / c_j and ln c_j for the logarithm: c_0 = 1, c_j = 1 + (j + 1/2) / 32 otherwise.
inline constexpr double logInvTable[32] = { 1.0, 0.9552238805970149, 0.927536231884058, 0.9014084507042254, 0.8767123287671232, 0.8533333333333334, 0.8311688311688312, 0.810126582278481, 0.7901234567901234, 0.7710843373493976, 0.7529411764705882, 0.735632183908046, 0.7191011235955056, 0.7032967032967034, 0.6881720430107527, 0.6736842105263158, 0.6597938144329897, 0.6464646464646465, 0.6336633663366337, 0.6213592233009708, 0.6095238095238096, 0.5981308411214953, 0.5871559633027523, 0.5765765765765766, 0.5663716814159292, 0.5565217391304348, 0.5470085470085471, 0.5378151260504201, 0.5289256198347108, 0.5203252032520326, 0.512, 0.5039370078740157 };
inline constexpr double logTable[32] = { 0.0, 0.0458095360312942, 0.07522342123758753, 0.10379679368164356, 0.13157635778871926, 0.15860503017663857, 0.184922338494012, 0.21056476910734964, 0.2355660713127669, 0.25995752443692605, 0.2837681731306446, 0.3070250352949119, 0.329753286372468, 0.3519764231571782, 0.37371640979358406, 0.394993808240869, 0.415827895143711, 0.43623676677491807, 0.4562374334815876, 0.4758459048699639, 0.4950772667978515, 0.5139457511022343, 0.5324647988694718, 0.5506471179526623, 0.5685047353526688, 0.5860490450035782, 0.6032908514380843, 0.6202404097518576, 0.6369074622370692, 0.6533012720127457, 0.6694306539426292, 0.6853040030989194 };
} // namespace detail

// log10 in single precision: x = m 2^e with m in [1, 2), m = c_j (1 + r) with c_j from the
// table by the top five mantissa bits (|r| < 1/64, 0 <= r < 1/32 for j = 0, so log10 1 = 0
// exactly), ln(1 + r) by its series to r^6.
inline float log10 (float x) noexcept
{
    if (! (x >= 1.17549435e-38f && x <= 3.40282347e+38f))
        return std::log10 (x); // zero, negative, subnormal, infinite or NaN
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const int e = (int) (bits >> 23) - 127;
    const int j = (int) ((bits >> 18) & 31u);
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float mf;
    std::memcpy (&mf, &mantissaBits, sizeof mf);
    const double r = (double) mf * detail::logInvTable[j] - 1.0;
    const double r2 = r * r;
    // r - r^2/2 + r^3/3 - r^4/4 + r^5/5 - r^6/6, paired for a shorter dependency chain.
    const double lo = r - r2 * (0.5 - r * (1.0 / 3.0));
    const double hi = r2 * r2 * ((-0.25 + r * 0.2) - r2 * (1.0 / 6.0));
    constexpr double ln2 = 0.6931471805599453;
    constexpr double invLn10 = 0.43429448190325176;
    return (float) (((double) e * ln2 + detail::logTable[j] + (lo + hi)) * invLn10);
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
