#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

// Branch-free single-precision forms for the array passes. They work in float with selects in
// place of branches and no table look-ups, so a loop that calls them compiles to SSE2 vector code
// (four samples at a time) on the x86-64 baseline. Each is within a few units in the last place
// of the exact value. NaN in gives NaN out; infinities and out-of-range arguments give the limits.
namespace detail
{
inline uint32_t floatBits (float x) noexcept
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

inline float bitsFloat (uint32_t b) noexcept
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// c ? a : b through a bit mask. Both values are always computed, so the compiler need not run
// floating-point work conditionally (which it will not vectorise while that work could trap).
inline float pick (bool c, float a, float b) noexcept
{
    const uint32_t m = 0u - (uint32_t) c;
    return bitsFloat ((floatBits (a) & m) | (floatBits (b) & ~m));
}

// e^r 2^k for |r| <= ln2 / 2 and k in -150 .. 128: 2^k goes in as two factors, so results near
// the overflow and in the subnormal range come out as the hardware rounds them.
inline float expKernel (float r, int32_t k) noexcept
{
    const float z = r * r;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const float y = p * z + r + 1.0f;
    const int32_t h = k >> 1;
    return y * bitsFloat ((uint32_t) (h + 127) << 23) * bitsFloat ((uint32_t) (k - h + 127) << 23);
}

// x rounded to the nearest integer (|x| < 2^22) by the 1.5 * 2^23 trick: n as a float, k as an
// integer read from the bits (no float-to-int conversion, which would be undefined for NaN).
struct Rounded
{
    float n;
    int32_t k;
};

inline Rounded roundFloat (float x) noexcept
{
    constexpr float shifter = 12582912.0f;
    const float shifted = x + shifter;
    return { shifted - shifter, (int32_t) (floatBits (shifted) - 0x4B400000u) };
}

constexpr float ln2Hi = 0.693359375f;        // 9 bits, so n * ln2Hi is exact
constexpr float ln2Lo = -2.12194440e-4f;     // ln 2 - ln2Hi
} // namespace detail

// e^x; overflow gives inf, below -104 the result is 0.
inline float expFast (float x) noexcept
{
    float xc = detail::pick (x < -104.0f, -104.0f, x); // NaN passes both clamps
    xc = detail::pick (xc > 89.0f, 89.0f, xc);
    const auto n = detail::roundFloat (xc * 1.44269504f);
    const float r = (xc - n.n * detail::ln2Hi) - n.n * detail::ln2Lo;
    const float y = detail::expKernel (r, n.k);
    return detail::pick (x < -104.0f, 0.0f, y);
}

// 10^(db / 20). db * ln10 / 20 is formed from a split of db and of the constant, so its rounding
// stays in the reduced argument and large gains keep the accuracy of small ones.
inline float dbToGainFast (float db) noexcept
{
    constexpr float cHi = 3773.0f / 32768.0f;                                 // 12 bits
    constexpr float cLo = (float) (0.11512925464970229 - 3773.0 / 32768.0);
    constexpr float c = 0.115129255f;                                         // ln 10 / 20
    float d = detail::pick (db < -904.0f, -904.0f, db);
    d = detail::pick (d > 773.0f, 773.0f, d);
    const float dHi = detail::bitsFloat (detail::floatBits (d) & 0xFFFFF000u); // 12 significant bits
    const float dLo = d - dHi;
    const auto n = detail::roundFloat (d * 0.166096404f); // log2(10) / 20
    const float r = ((dHi * cHi - n.n * detail::ln2Hi) + (dHi * cLo + dLo * c)) - n.n * detail::ln2Lo;
    const float y = detail::expKernel (r, n.k);
    return detail::pick (db < -904.0f, 0.0f, y);
}

// tanh: the odd series below 0.5, (1 - e^-2|x|) / (1 + e^-2|x|) above; the sign is put back last.
inline float tanhFast (float x) noexcept
{
    const uint32_t sign = detail::floatBits (x) & 0x80000000u;
    float ax = std::abs (x);
    ax = detail::pick (ax > 10.0f, 10.0f, ax); // NaN passes; tanh 10 rounds to 1
    const float z = ax * ax;
    float p = -443861162.0f / 1856156927625.0f;
    p = p * z + 6404582.0f / 10854718875.0f;
    p = p * z - 929569.0f / 638512875.0f;
    p = p * z + 21844.0f / 6081075.0f;
    p = p * z - 1382.0f / 155925.0f;
    p = p * z + 62.0f / 2835.0f;
    p = p * z - 17.0f / 315.0f;
    p = p * z + 2.0f / 15.0f;
    p = p * z - 1.0f / 3.0f;
    const float small = ax + ax * (z * p);
    const float m = -2.0f * ax;
    const auto n = detail::roundFloat (m * 1.44269504f);
    const float e = detail::expKernel ((m - n.n * detail::ln2Hi) - n.n * detail::ln2Lo, n.k);
    const float large = (1.0f - e) / (1.0f + e);
    const float t = detail::pick (ax < 0.5f, small, large);
    return detail::bitsFloat (detail::floatBits (t) | sign);
}

// Natural logarithm: x = m 2^e with m in [sqrt(1/2), sqrt 2), ln m by a polynomial in m - 1.
// Subnormals are scaled up first; 0 gives -inf, negatives and NaN give NaN, inf gives inf.
inline float logFast (float x) noexcept
{
    const bool subnormal = x < 1.17549435e-38f;
    const float xs = x * detail::pick (subnormal, 33554432.0f, 1.0f); // 2^25
    const uint32_t bits = detail::floatBits (xs);
    const float m = detail::bitsFloat ((bits & 0x007FFFFFu) | 0x3F000000u); // [0.5, 1)
    const bool low = m < 0.707106781f;
    const float e = (float) ((int32_t) (bits >> 23) - 126) - detail::pick (subnormal, 25.0f, 0.0f)
                    - detail::pick (low, 1.0f, 0.0f);
    const float f = m * detail::pick (low, 2.0f, 1.0f) - 1.0f;
    const float z = f * f;
    float p = 7.0376836292e-2f;
    p = p * f - 1.1514610310e-1f;
    p = p * f + 1.1676998740e-1f;
    p = p * f - 1.2420140846e-1f;
    p = p * f + 1.4249322787e-1f;
    p = p * f - 1.6668057665e-1f;
    p = p * f + 2.0000714765e-1f;
    p = p * f - 2.4999993993e-1f;
    p = p * f + 3.3333331174e-1f;
    float y = p * f * z + e * detail::ln2Lo - 0.5f * z;
    y = (f + y) + e * detail::ln2Hi;
    y = detail::pick (x == std::numeric_limits<float>::infinity(), x, y);
    y = detail::pick (x == 0.0f, -std::numeric_limits<float>::infinity(), y);
    return detail::pick (! (x >= 0.0f), std::numeric_limits<float>::quiet_NaN(), y);
}

inline float log10Fast (float x) noexcept { return logFast (x) * 0.434294482f; }

// 20 log10(x).
inline float gainToDbFast (float x) noexcept { return logFast (x) * 8.68588963f; }

// sin(2 pi phase) for the LFO passes (phases within +-2^51 cycles): reduced to -0.5 .. 0.5 in
// double, then folded onto -0.25 .. 0.25 and the series run in float. Within a few units in the
// last place, except near the zero at half a cycle, where the error stays below 1e-7 absolute.
inline float sin2PiFast (double phase) noexcept
{
    const auto p = (float) (phase - detail::roundToInteger (phase)); // NaN for NaN or inf
    const float q = detail::pick (p > 0.25f, 0.5f - p, detail::pick (p < -0.25f, -0.5f - p, p));
    const float t = 6.28318531f * q;
    const float z = t * t;
    float s = 1.0f / 6227020800.0f;
    s = s * z - 1.0f / 39916800.0f;
    s = s * z + 1.0f / 362880.0f;
    s = s * z - 1.0f / 5040.0f;
    s = s * z + 1.0f / 120.0f;
    s = s * z - 1.0f / 6.0f;
    return t + t * (z * s);
}

// std::max, std::min and std::clamp with the same results (the same comparisons pick the same
// operand, NaN included) but as selects, which GCC vectorises where it leaves the std forms as
// branches.
inline float maxOf (float a, float b) noexcept { return detail::pick (a < b, b, a); }
inline float minOf (float a, float b) noexcept { return detail::pick (b < a, b, a); }
inline float clampOf (float v, float lo, float hi) noexcept
{
    return detail::pick (v < lo, lo, detail::pick (hi < v, hi, v));
}

// The largest magnitude in a[0..n) and b[0..n), passing over NaNs as std::max does. It runs in
// eight independent lanes, so it vectorises; the largest value is the same in any order.
inline float peakOf (const float* a, const float* b, int n) noexcept
{
    float lanes[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            lanes[k] = maxOf (lanes[k], maxOf (std::abs (a[i + k]), std::abs (b[i + k])));
    float peak = 0.0f;
    for (int k = 0; k < 8; ++k)
        peak = maxOf (peak, lanes[k]);
    for (; i < n; ++i)
        peak = maxOf (peak, maxOf (std::abs (a[i]), std::abs (b[i])));
    return peak;
}

// Array forms (out may equal in).
inline void tanhArray (float* out, const float* in, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = tanhFast (in[i]);
}

inline void dbToGainArray (float* out, const float* in, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = dbToGainFast (in[i]);
}

inline void gainToDbArray (float* out, const float* in, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = gainToDbFast (in[i]);
}

} // namespace tl::fastmath
