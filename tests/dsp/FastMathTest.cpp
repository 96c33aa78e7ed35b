/*
 * Checks the fast tanh, exp, log10, decibel and sine approximations against double-precision
 * references. Two table-driven tests step through the bit patterns of float ranges, score every
 * sampled result in units in the last place, and assert on the worst score and on the number of
 * samples. Two further tests pin down what sweeps miss: NaN, infinities, signed zeros, overflow
 * and underflow, plus double phases and the in-place array form. The tests share only the
 * stateless helpers in the anonymous namespace, so they can run in any order.
 */
#include "engine/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

namespace fm = tl::fastmath;

namespace
{
// Copying the bytes avoids the undefined behaviour of reading a float through an integer pointer.
// Within one sign, adding 1 to the pattern gives the next float away from zero, which the sweeps
// rely on.
uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

float floatOf (uint32_t b)
{
    float x;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// Distance in units in the last place between a float result and the exact (double) value.
double ulpError (float got, double exact)
{
    const float rounded = (float) exact;
    // A correctly rounded result scores 0 even though exact may lie up to half a unit away. Other
    // results are measured from exact itself, not from rounded: if exact sits 0.3 units above
    // rounded, the neighbour above scores 0.7.
    if (got == rounded)
        return 0.0;
    // The spacing is taken upwards from the magnitude, so it is positive for either sign and also
    // at zero, where it is the smallest subnormal.
    const double ulp = (double) std::nextafter (std::abs (rounded), std::numeric_limits<float>::infinity())
                       - (double) std::abs (rounded);
    return std::abs ((double) got - exact) / ulp;
}

// sin(2 pi x) with the argument reduced exactly (x - round(x) and 0.5 - |r| are exact in double),
// so the reference has no rounding error of 2 pi x near the zeros.
double exactSin2Pi (double x)
{
    // Leaves r in [-0.5, 0.5]. For x = 0.75, r is -0.25, so the sign is -1 and the result is
    // -sin(pi/2) = -1.
    double r = x - std::nearbyint (x);
    const double sign = r < 0.0 ? -1.0 : 1.0;
    r = std::abs (r);
    // Uses sin(pi - a) = sin(a) to fold the second quarter onto the first: 0.4 becomes 0.1, and
    // 0.5 becomes exactly 0.
    if (r > 0.25)
        r = 0.5 - r;
    return sign * std::sin (6.283185307179586476925 * r);
}

// Result of one sweep. worstInput stays 0 when no sample scored above 0, and count lets the caller
// prove that the range was really walked.
struct Sweep
{
    double worstUlp = 0.0;
    float worstInput = 0.0f;
    int64_t count = 0;
};

// Walks every stride-th float from lo to hi (both of one sign, lo closer to zero).
Sweep sweep (float lo, float hi, uint32_t stride, const std::function<float (float)>& fast,
             const std::function<double (double)>& exact)
{
    Sweep s;
    const uint32_t a = bitsOf (lo), b = bitsOf (hi);
    // The 64-bit counter cannot wrap when a stride carries it past hi. Negative ranges work too,
    // because their patterns also grow with magnitude; hi itself is visited only if the stride
    // lands on it.
    for (uint64_t bits = a; bits <= b; bits += stride)
    {
        const float x = floatOf ((uint32_t) bits);
        const double e = ulpError (fast (x), exact ((double) x));
        // The strict comparison keeps the first of equally bad inputs, the one closest to zero.
        if (e > s.worstUlp)
        {
            s.worstUlp = e;
            s.worstInput = x;
        }
        ++s.count;
    }
    return s;
}
} // namespace

// Every function is checked over the whole range the stages can hand it, on both signs where
// that applies; one unit in the last place is the limit (the library functions reach 0.5 to 1).
TEST (FastMath, WithinOneUlpOverTheirWholeRanges)
{
    struct Case
    {
        const char* name;
        // lo must be the end nearer zero, also for negative ranges, because the sweep counts
        // patterns upwards from lo.
        float lo, hi;
        std::function<float (float)> fast;
        std::function<double (double)> exact;
    };
    // The narrow ranges are walked float by float, whereas the wide tanh sweep visits only about
    // one in 636. Near 1, log10 passes through zero, where a small absolute error is a large
    // relative one.
    const Case cases[] = {
        { "tanh +", 1.0e-30f, 3.0e38f, [] (float x) { return fm::tanh (x); }, [] (double x) { return std::tanh (x); } },
        { "tanh -", -1.0e-30f, -3.0e38f, [] (float x) { return fm::tanh (x); }, [] (double x) { return std::tanh (x); } },
        { "tanh near 0.3 +", 0.25f, 0.35f, [] (float x) { return fm::tanh (x); }, [] (double x) { return std::tanh (x); } },
        { "exp +", 1.0e-30f, 86.9f, [] (float x) { return fm::exp (x); }, [] (double x) { return std::exp (x); } },
        { "exp -", -1.0e-30f, -103.0f, [] (float x) { return fm::exp (x); }, [] (double x) { return std::exp (x); } },
        { "dbToGain +", 1.0e-30f, 760.0f, [] (float x) { return fm::dbToGain (x); },
          [] (double x) { return std::pow (10.0, x / 20.0); } },
        { "dbToGain -", -1.0e-30f, -760.0f, [] (float x) { return fm::dbToGain (x); },
          [] (double x) { return std::pow (10.0, x / 20.0); } },
        { "log10", 1.0e-38f, 3.0e38f, [] (float x) { return fm::log10 (x); }, [] (double x) { return std::log10 (x); } },
        { "log10 near 1", 0.9f, 1.1f, [] (float x) { return fm::log10 (x); }, [] (double x) { return std::log10 (x); } },
        { "sin2Pi cycle", 1.0e-30f, 1.0f, [] (float x) { return fm::sin2Pi (x); },
          exactSin2Pi },
        { "sin2Pi negative", -1.0e-30f, -2.0f, [] (float x) { return fm::sin2Pi (x); },
          exactSin2Pi },
    };
    for (const auto& c : cases)
    {
        const uint32_t span = bitsOf (c.hi) - bitsOf (c.lo);
        // Aims for about three million samples: a span of 1.9 billion patterns gives stride 636,
        // and a span below three million gives stride 1.
        const Sweep s = sweep (c.lo, c.hi, std::max<uint32_t> (1, span / 3000000u), c.fast, c.exact);
        // With lo and hi swapped the loop would not run and the error would stay 0, so the count
        // check keeps such a case from passing.
        EXPECT_GT (s.count, 1000000) << c.name;
        EXPECT_LE (s.worstUlp, 1.0) << c.name << " worst at " << s.worstInput;
    }
}

TEST (FastMath, SpecialValuesBehaveLikeTheLibrary)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    EXPECT_TRUE (std::isnan (fm::tanh (nan)));
    EXPECT_EQ (fm::tanh (inf), 1.0f);
    EXPECT_EQ (fm::tanh (-inf), -1.0f);
    EXPECT_EQ (fm::tanh (0.0f), 0.0f);
    // -0.0f compares equal to 0.0f, so only the sign bit shows that the sign of zero survives.
    EXPECT_TRUE (std::signbit (fm::tanh (-0.0f)));
    EXPECT_EQ (fm::tanh (1.0e-40f), 1.0e-40f); // subnormal: tanh x = x

    EXPECT_TRUE (std::isnan (fm::exp (nan)));
    EXPECT_EQ (fm::exp (inf), inf);
    EXPECT_EQ (fm::exp (-inf), 0.0f);
    EXPECT_EQ (fm::exp (0.0f), 1.0f);
    // e^100 is about 2.7e43, beyond the largest float of about 3.4e38.
    EXPECT_EQ (fm::exp (100.0f), inf);
    EXPECT_EQ (fm::dbToGain (0.0f), 1.0f);
    EXPECT_EQ (fm::dbToGain (-2000.0f), 0.0f);
    EXPECT_TRUE (std::isnan (fm::dbToGain (nan)));

    EXPECT_TRUE (std::isnan (fm::log10 (nan)));
    EXPECT_TRUE (std::isnan (fm::log10 (-1.0f)));
    EXPECT_EQ (fm::log10 (0.0f), -inf);
    EXPECT_EQ (fm::log10 (inf), inf);
    EXPECT_EQ (fm::log10 (1.0f), 0.0f);
    EXPECT_NEAR (fm::log10 (1.0e-40f), -40.0f, 1.0e-4f); // subnormal
    EXPECT_FLOAT_EQ (fm::gainToDb (1.0e-7f), -140.0f);

    EXPECT_TRUE (std::isnan (fm::sin2Pi (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ (fm::sin2Pi (0.0), 0.0f);
    EXPECT_EQ (fm::sin2Pi (0.25), 1.0f);
    EXPECT_EQ (fm::sin2Pi (0.75), -1.0f);
    EXPECT_NEAR (fm::sin2Pi (0.5), 0.0f, 1.0e-15f);
}

// The branch-free forms used by the vectorised passes: a few units in the last place over the
// ranges where the result is a normal float.
TEST (FastMath, BranchFreeFormsWithinAFewUlp)
{
    struct Case
    {
        const char* name;
        float lo, hi;
        // Largest accepted error in units in the last place, set per case.
        double limit;
        std::function<float (float)> fast;
        std::function<double (double)> exact;
    };
    const auto exactDb = [] (double x) { return std::pow (10.0, x / 20.0); };
    // The exp and dbToGain ends sit just inside the normal range: e^88.72 is slightly below the
    // largest float, and e^-87.3 slightly above the smallest normal one. The log10 range can start
    // at a subnormal input because its result, about -45, is still normal.
    const Case cases[] = {
        { "tanh +", 1.0e-30f, 3.0e38f, 2.5, fm::tanhFast, [] (double x) { return std::tanh (x); } },
        { "tanh -", -1.0e-30f, -3.0e38f, 2.5, fm::tanhFast, [] (double x) { return std::tanh (x); } },
        { "tanh near 0.5", 0.45f, 0.55f, 2.5, fm::tanhFast, [] (double x) { return std::tanh (x); } },
        { "exp +", 1.0e-30f, 88.72f, 2.5, fm::expFast, [] (double x) { return std::exp (x); } },
        { "exp -", -1.0e-30f, -87.3f, 2.5, fm::expFast, [] (double x) { return std::exp (x); } },
        { "dbToGain +", 1.0e-30f, 770.6f, 2.5, fm::dbToGainFast, exactDb },
        { "dbToGain -", -1.0e-30f, -758.0f, 2.5, fm::dbToGainFast, exactDb },
        { "log10", 1.0e-45f, 3.4e38f, 2.5, fm::log10Fast, [] (double x) { return std::log10 (x); } },
        { "log10 near 1", 0.9f, 1.1f, 2.5, fm::log10Fast, [] (double x) { return std::log10 (x); } },
        { "gainToDb", 1.0e-38f, 3.4e38f, 2.5, fm::gainToDbFast, [] (double x) { return 20.0 * std::log10 (x); } },
        { "sin2Pi cycle", 1.0e-30f, 1.0f, 2.5, [] (float x) { return fm::sin2PiFast (x); }, exactSin2Pi },
        { "sin2Pi negative", -1.0e-30f, -2.0f, 2.5, [] (float x) { return fm::sin2PiFast (x); }, exactSin2Pi },
        { "gainToDb near 1", 0.95f, 1.05f, 2.5, fm::gainToDbFast, [] (double x) { return 20.0 * std::log10 (x); } },
    };
    for (const auto& c : cases)
    {
        const uint32_t span = bitsOf (c.hi) - bitsOf (c.lo);
        const Sweep s = sweep (c.lo, c.hi, std::max<uint32_t> (1, span / 3000000u), c.fast, c.exact);
        EXPECT_GT (s.count, 1000000) << c.name;
        EXPECT_LE (s.worstUlp, c.limit) << c.name << " worst at " << s.worstInput;
    }
}

TEST (FastMath, BranchFreeFormsSpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    EXPECT_TRUE (std::isnan (fm::tanhFast (nan)));
    EXPECT_TRUE (std::isnan (fm::tanhFast (-nan)));
    EXPECT_EQ (fm::tanhFast (inf), 1.0f);
    EXPECT_EQ (fm::tanhFast (-inf), -1.0f);
    EXPECT_EQ (fm::tanhFast (30.0f), 1.0f);
    EXPECT_EQ (fm::tanhFast (0.0f), 0.0f);
    EXPECT_TRUE (std::signbit (fm::tanhFast (-0.0f)));
    EXPECT_EQ (fm::tanhFast (1.0e-40f), 1.0e-40f);

    EXPECT_TRUE (std::isnan (fm::expFast (nan)));
    EXPECT_EQ (fm::expFast (inf), inf);
    EXPECT_EQ (fm::expFast (89.0f), inf);
    EXPECT_EQ (fm::expFast (-inf), 0.0f);
    EXPECT_EQ (fm::expFast (-200.0f), 0.0f);
    EXPECT_EQ (fm::expFast (0.0f), 1.0f);
    EXPECT_GT (fm::expFast (88.7f), 3.0e38f);
    // Near 3.7e-44 neighbouring floats are almost 4 percent apart, so the 5 percent tolerance
    // accepts one step of difference but not two.
    EXPECT_NEAR (fm::expFast (-100.0f) / 3.7200760e-44f, 1.0f, 0.05f); // subnormal result

    EXPECT_TRUE (std::isnan (fm::dbToGainFast (nan)));
    EXPECT_EQ (fm::dbToGainFast (0.0f), 1.0f);
    EXPECT_EQ (fm::dbToGainFast (20.0f), 10.0f);
    EXPECT_EQ (fm::dbToGainFast (-2000.0f), 0.0f);
    EXPECT_EQ (fm::dbToGainFast (-inf), 0.0f);
    EXPECT_EQ (fm::dbToGainFast (inf), inf);
    EXPECT_EQ (fm::dbToGainFast (800.0f), inf);

    EXPECT_TRUE (std::isnan (fm::log10Fast (nan)));
    EXPECT_TRUE (std::isnan (fm::log10Fast (-1.0f)));
    EXPECT_TRUE (std::isnan (fm::log10Fast (-inf)));
    EXPECT_EQ (fm::log10Fast (0.0f), -inf);
    EXPECT_EQ (fm::log10Fast (-0.0f), -inf);
    EXPECT_EQ (fm::log10Fast (inf), inf);
    EXPECT_EQ (fm::log10Fast (1.0f), 0.0f);
    EXPECT_NEAR (fm::log10Fast (1.0e-40f), -40.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (fm::gainToDbFast (1.0e-7f), -140.0f);

    EXPECT_TRUE (std::isnan (fm::sin2PiFast (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (fm::sin2PiFast (std::numeric_limits<double>::infinity())));
    EXPECT_EQ (fm::sin2PiFast (0.0), 0.0f);
    EXPECT_FLOAT_EQ (fm::sin2PiFast (0.25), 1.0f);
    EXPECT_FLOAT_EQ (fm::sin2PiFast (0.75), -1.0f);
    EXPECT_EQ (fm::sin2PiFast (0.5), 0.0f);

    // Double phases that are not floats: the error near the zeros is small in absolute terms.
    double worst = 0.0;
    // The step of a third of a millionth produces phases that a float sweep cannot reach, on both
    // sides of the zero at 0.5.
    for (double ph = 0.49; ph < 0.51; ph += 1.0e-6 / 3.0)
        worst = std::max (worst, std::abs ((double) fm::sin2PiFast (ph) - exactSin2Pi (ph)));
    EXPECT_LT (worst, 1.0e-7);

    // The array forms over a buffer mixing ordinary and special values.
    float buf[8] = { 0.25f, -3.0f, nan, inf, -inf, 0.0f, 1.0f, 12.0f };
    // Source and destination are the same buffer, so the inputs are gone afterwards and the
    // expected value is computed from the literal. The NaN in the middle must not spread to its
    // neighbours.
    fm::tanhArray (buf, buf, 8);
    EXPECT_EQ (buf[0], fm::tanhFast (0.25f));
    EXPECT_TRUE (std::isnan (buf[2]));
    EXPECT_EQ (buf[3], 1.0f);
    EXPECT_EQ (buf[4], -1.0f);
}
