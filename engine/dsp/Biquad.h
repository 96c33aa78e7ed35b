#pragma once

namespace tl
{

// Second-order section, transposed direct form II, coefficients normalised to a0 = 1.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    inline float process (float x) noexcept { return step (x, b0, b1, b2, a1, a2, z1, z2); }

    // One sample of a section held elsewhere (as in lanes of arrays). The feed-forward terms are
    // summed before the feedback term, so from one output to the next only an add, a multiply
    // and a subtract wait on each other.
    static inline float step (float x, float b0, float b1, float b2, float a1, float a2, float& z1, float& z2) noexcept
    {
        const float y = b0 * x + z1;
        z1 = (b1 * x + z2) - a1 * y;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept { z1 = z2 = 0.0f; }

    // A unit response (b = a) with a cleared state passes a finite x unchanged and its state
    // stays 0, so such a section may be skipped (only the sign of a zero input can differ).
    bool passesUnchanged() const noexcept
    {
        return b0 == 1.0f && b1 == a1 && b2 == a2 && z1 == 0.0f && z2 == 0.0f;
    }

    // Coefficients from double-precision values; the state is kept.
    void setCoefficients (double nb0, double nb1, double nb2, double na1, double na2) noexcept
    {
        b0 = (float) nb0; b1 = (float) nb1; b2 = (float) nb2; a1 = (float) na1; a2 = (float) na2;
    }

    void makeIdentity() noexcept { setCoefficients (1.0, 0.0, 0.0, 0.0, 0.0); }
};

// Cookbook designs. Frequencies are limited to 5 .. 0.45 fs.
void makeLowPass (Biquad& f, double hz, double q, double sampleRate) noexcept;
void makeHighPass (Biquad& f, double hz, double q, double sampleRate) noexcept;
void makeBandPass (Biquad& f, double hz, double q, double sampleRate) noexcept;
void makePeak (Biquad& f, double hz, double q, double gainDb, double sampleRate) noexcept;
void makeLowShelf (Biquad& f, double hz, double gainDb, double sampleRate) noexcept;
void makeHighShelf (Biquad& f, double hz, double gainDb, double sampleRate) noexcept;

// Same formulas, but the designer supplies alpha directly and only the upper limit (0.45 fs) applies.
// Several stages state their Q by the divisor of sin(w0) (for example sin w0 / 1.4142).
void makeLowPassAlpha (Biquad& f, double hz, double alphaDivisor, double sampleRate) noexcept;
void makeHighPassAlpha (Biquad& f, double hz, double alphaDivisor, double sampleRate) noexcept;
void makeBandPassAlpha (Biquad& f, double hz, double alphaDivisor, double sampleRate) noexcept;
void makeHighShelfUpperLimited (Biquad& f, double hz, double gainDb, double sampleRate) noexcept;

// Magnitude of a section's response at a frequency (for graphs and tests).
double magnitudeAt (const Biquad& f, double hz, double sampleRate) noexcept;

} // namespace tl
