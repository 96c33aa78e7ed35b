/*
 * Turns a frequency, a Q or alpha divisor, and for some shapes a gain into the five coefficients
 * of a Biquad, and reads a response back from them. Each design function limits the frequency,
 * converts it to w0 in radians per sample, then divides every coefficient by a0, because Biquad
 * assumes a0 = 1. Shapes with two frequency limits share one helper. Designs go through
 * setCoefficients, which leaves z1 and z2 alone, so a running filter can be redesigned.
 */
#include "Biquad.h"

#include <cmath>
#include <complex>

namespace tl
{

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double shelfSlopeRoot = 1.4142; // the shelf's 2*sqrt(A)*alpha term at slope 1

// At 48 kHz, 30000 Hz becomes 21600 and 0 becomes 5, so w0 stays between 0 and pi and sin (w0),
// hence alpha, stays positive.
double limitFull (double hz, double fs) noexcept
{
    if (hz > 0.45 * fs) return 0.45 * fs;
    if (hz < 5.0) return 5.0;
    return hz;
}

double limitUpper (double hz, double fs) noexcept
{
    // A zero frequency passes through and gives alpha = 0, hence a2 = 1 with poles on the unit
    // circle, so callers need a positive hz.
    return hz > 0.45 * fs ? 0.45 * fs : hz;
}

void lowPass (Biquad& f, double w0, double alpha) noexcept
{
    const double c = std::cos (w0);
    const double a0 = 1.0 + alpha;
    // Numerator and denominator both sum to 2 (1 - c) / a0, so the gain at DC is exactly 1
    // whatever alpha is.
    f.setCoefficients ((1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0);
}

void highPass (Biquad& f, double w0, double alpha) noexcept
{
    const double c = std::cos (w0);
    const double a0 = 1.0 + alpha;
    f.setCoefficients ((1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0);
}

void bandPass (Biquad& f, double w0, double alpha) noexcept
{
    const double c = std::cos (w0);
    const double a0 = 1.0 + alpha;
    f.setCoefficients (alpha / a0, 0.0, -alpha / a0, -2.0 * c / a0, (1.0 - alpha) / a0);
}

void highShelf (Biquad& f, double w0, double gainDb) noexcept
{
    // A is the square root of the linear gain: 12 dB gives A = 1.995, and the shelf settles at A *
    // A = 3.98 towards fs / 2.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double c = std::cos (w0), s = std::sin (w0);
    const double k = 2.0 * std::sqrt (A) * s / shelfSlopeRoot;
    const double a0 = (A + 1.0) - (A - 1.0) * c + k;
    f.setCoefficients (A * ((A + 1.0) + (A - 1.0) * c + k) / a0,
                       -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0,
                       A * ((A + 1.0) + (A - 1.0) * c - k) / a0,
                       2.0 * ((A - 1.0) - (A + 1.0) * c) / a0,
                       ((A + 1.0) - (A - 1.0) * c - k) / a0);
}
} // namespace

void makeLowPass (Biquad& f, double hz, double q, double fs) noexcept
{
    const double w0 = twoPi * limitFull (hz, fs) / fs;
    lowPass (f, w0, std::sin (w0) / (2.0 * q));
}

void makeHighPass (Biquad& f, double hz, double q, double fs) noexcept
{
    const double w0 = twoPi * limitFull (hz, fs) / fs;
    highPass (f, w0, std::sin (w0) / (2.0 * q));
}

void makeBandPass (Biquad& f, double hz, double q, double fs) noexcept
{
    const double w0 = twoPi * limitFull (hz, fs) / fs;
    bandPass (f, w0, std::sin (w0) / (2.0 * q));
}

void makePeak (Biquad& f, double hz, double q, double gainDb, double fs) noexcept
{
    const double w0 = twoPi * limitFull (hz, fs) / fs;
    const double c = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    const double A = std::pow (10.0, gainDb / 40.0);
    // At w0 the response is (alpha * A) / (alpha / A) = A * A, the full gain. With 0 dB, A is 1
    // and b equals a, the case Biquad::passesUnchanged looks for.
    const double a0 = 1.0 + alpha / A;
    f.setCoefficients ((1.0 + alpha * A) / a0, -2.0 * c / a0, (1.0 - alpha * A) / a0, -2.0 * c / a0, (1.0 - alpha / A) / a0);
}

void makeLowShelf (Biquad& f, double hz, double gainDb, double fs) noexcept
{
    const double w0 = twoPi * limitFull (hz, fs) / fs;
    const double A = std::pow (10.0, gainDb / 40.0);
    const double c = std::cos (w0), s = std::sin (w0);
    const double k = 2.0 * std::sqrt (A) * s / shelfSlopeRoot;
    const double a0 = (A + 1.0) + (A - 1.0) * c + k;
    // The high shelf with the signs of the cosine terms swapped, so the gain A * A is reached at
    // DC and the top end stays at 1.
    f.setCoefficients (A * ((A + 1.0) - (A - 1.0) * c + k) / a0,
                       2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0,
                       A * ((A + 1.0) - (A - 1.0) * c - k) / a0,
                       -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0,
                       ((A + 1.0) + (A - 1.0) * c - k) / a0);
}

void makeHighShelf (Biquad& f, double hz, double gainDb, double fs) noexcept
{
    highShelf (f, twoPi * limitFull (hz, fs) / fs, gainDb);
}

void makeLowPassAlpha (Biquad& f, double hz, double alphaDivisor, double fs) noexcept
{
    const double w0 = twoPi * limitUpper (hz, fs) / fs;
    // The divisor stands where 2 * q does in makeLowPass: 1.4142 here matches a q of 0.7071 there.
    lowPass (f, w0, std::sin (w0) / alphaDivisor);
}

void makeHighPassAlpha (Biquad& f, double hz, double alphaDivisor, double fs) noexcept
{
    const double w0 = twoPi * limitUpper (hz, fs) / fs;
    highPass (f, w0, std::sin (w0) / alphaDivisor);
}

void makeBandPassAlpha (Biquad& f, double hz, double alphaDivisor, double fs) noexcept
{
    const double w0 = twoPi * limitUpper (hz, fs) / fs;
    bandPass (f, w0, std::sin (w0) / alphaDivisor);
}

void makeHighShelfUpperLimited (Biquad& f, double hz, double gainDb, double fs) noexcept
{
    highShelf (f, twoPi * limitUpper (hz, fs) / fs, gainDb);
}

double magnitudeAt (const Biquad& f, double hz, double fs) noexcept
{
    // z1 is a delay of one sample at this frequency. The stored float coefficients are used, so
    // their rounding shows in the result, while the filter state plays no part.
    const std::complex<double> z1 = std::polar (1.0, -twoPi * hz / fs);
    const std::complex<double> z2 = z1 * z1;
    const auto num = (double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z2;
    const auto den = 1.0 + (double) f.a1 * z1 + (double) f.a2 * z2;
    return std::abs (num / den);
}

} // namespace tl
