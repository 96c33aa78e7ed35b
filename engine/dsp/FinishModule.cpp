#include "FinishModule.h"

#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace tl
{

namespace
{
constexpr double rampSeconds = 0.03;

// Advances a stage's ramp; the stage runs while its amount is above 0 or still moving.
inline bool stageActive (LinearRamp& ramp, float& amount) noexcept
{
    amount = ramp.advance();
    return amount > 0.0f || ramp.remaining > 0;
}

// Telephone-style 7-bit word: k / 127 with k rounded half away from zero. k stops at ±63
// because a saturated tanh would otherwise round to 64 and break the ±0.5 bound.
inline float lofiWord (float band) noexcept
{
    const float k = std::round (fastmath::tanh (3.2f * band) * 63.5f);
    return std::clamp (k, -63.0f, 63.0f) / 127.0f;
}

inline float sineOf (const FinishModule::Oscillator& o) noexcept
{
    return fastmath::sin2Pi (o.phase);
}
} // namespace

void FinishModule::prepare (double fs)
{
    sampleRate = fs;

    for (auto& line : doublerLines)
        line.prepare ((int) (0.03 * fs) + 4);
    for (auto& line : tapeLines)
        line.prepare ((int) (0.01 * fs) + 4);

    doublerLfoA.increment = 0.7 / fs;
    doublerLfoB.increment = 0.53 / fs;
    doublerLfoB.phase = 0.4; // keeps the two doubler voices out of step
    wow.increment = 0.5 / fs;
    flutter.increment = 7.0 / fs;

    for (auto* ramp : { &exciteRamp, &doublerRamp, &widthRamp, &trimRamp, &onRamp, &lofiRamp, &tapeRamp, &megaphoneRamp })
        ramp->setLength (rampSeconds, fs);
    widthRamp.snapTo (1.0f);
    trimRamp.snapTo (1.0f);
    onRamp.snapTo (isOn ? 1.0f : 0.0f);
    for (auto* ramp : { &exciteRamp, &doublerRamp, &lofiRamp, &tapeRamp, &megaphoneRamp })
        ramp->snapTo (0.0f);

    for (auto* f : { &exciterLeft1, &exciterLeft2, &exciterRight1, &exciterRight2 })
        makeHighPass (*f, 4000.0, 0.7071, fs);
    for (auto* f : { &lofiHighPassLeft, &lofiHighPassRight })
        makeHighPass (*f, 400.0, 0.7071, fs);
    for (auto* f : { &lofiLowPassLeft, &lofiLowPassRight })
        makeLowPass (*f, 3400.0, 0.7071, fs);
    for (auto* f : { &megaHighPassLeft, &megaHighPassRight })
        makeHighPass (*f, 700.0, 0.9, fs);
    for (auto* f : { &megaLowPassLeft, &megaLowPassRight })
        makeLowPass (*f, 2800.0, 2.0, fs);
    for (auto* f : { &tapeLowPassLeft, &tapeLowPassRight })
        makeLowPass (*f, 11000.0, 0.7071, fs);

    // Sample-and-hold at about 11025 Hz whatever the host rate.
    holdFactor = std::max (1, (int) std::lround (fs / 11025.0));
    reset();
}

void FinishModule::update (const Settings& s) noexcept
{
    isOn = s.fin_on;
    onRamp.setTarget (isOn ? 1.0f : 0.0f);

    const FinishTargets t = mapFinishTargets (s);
    exciteRamp.setTarget (t.excite / 100.0f);
    doublerRamp.setTarget (t.doubler / 100.0f);
    widthRamp.setTarget (t.width / 100.0f);

    // Only the picked Character's stage gets the amount, so a change fades one out and the next in.
    const int c = finishCharacterIndex (s);
    const float m = finishAmount (s) / 100.0f;
    lofiRamp.setTarget (c == finishLoFiPhone ? m : 0.0f);
    tapeRamp.setTarget (c == finishTape ? m : 0.0f);
    megaphoneRamp.setTarget (c == finishMegaphone ? m : 0.0f);

    trimRamp.setTarget ((float) std::pow (10.0, (double) s.fin_trim * 0.05));
}

void FinishModule::reset() noexcept
{
    for (auto& line : doublerLines)
        line.clear();
    for (auto& line : tapeLines)
        line.clear();
    for (auto* f : { &exciterLeft1, &exciterLeft2, &exciterRight1, &exciterRight2,
                     &lofiHighPassLeft, &lofiLowPassLeft, &lofiHighPassRight, &lofiLowPassRight,
                     &megaHighPassLeft, &megaLowPassLeft, &megaHighPassRight, &megaLowPassRight,
                     &tapeLowPassLeft, &tapeLowPassRight })
        f->clear();
    holdCounter = 0;
    heldLeft = heldRight = 0.0f;
}

void FinishModule::process (float* left, float* right, int n) noexcept
{
    if (onRamp.restsAtZero())
    {
        needsReset = true;
        return;
    }
    if (needsReset)
    {
        reset();
        needsReset = false;
    }

    const float samplesPerMs = (float) (0.001 * sampleRate);
    const float fs = (float) sampleRate;

    for (int i = 0; i < n; ++i)
    {
        const float xL = left[i], xR = right[i];
        float l = xL, r = xR;
        float a = 0.0f;

        if (stageActive (lofiRamp, a))
        {
            const int phase = holdCounter;
            if (++holdCounter >= holdFactor)
                holdCounter = 0;
            // The band filters run every sample; only the held word waits for its slot.
            const float bandL = lofiLowPassLeft.process (lofiHighPassLeft.process (l));
            const float bandR = lofiLowPassRight.process (lofiHighPassRight.process (r));
            if (phase == 0)
            {
                heldLeft = lofiWord (bandL);
                heldRight = lofiWord (bandR);
            }
            l += (heldLeft - l) * a;
            r += (heldRight - r) * a;
        }

        // Wow and flutter keep turning while the tape stage rests.
        wow.advance();
        flutter.advance();
        if (stageActive (tapeRamp, a))
        {
            const float delay = ((sineOf (flutter) + 1.0f) * 0.05f + (sineOf (wow) + 1.0f) * 0.6f) * a * samplesPerMs;
            const float drive = 1.0f + 1.5f * a;
            tapeLines[0].push (l);
            tapeLines[1].push (r);
            const float zL = tapeLowPassLeft.process (fastmath::tanh (drive * tapeLines[0].readFractional (delay)) / drive);
            const float zR = tapeLowPassRight.process (fastmath::tanh (drive * tapeLines[1].readFractional (delay)) / drive);
            l += (zL - l) * a;
            r += (zR - r) * a;
        }

        if (stageActive (megaphoneRamp, a))
        {
            const float yL = megaLowPassLeft.process (megaHighPassLeft.process (l));
            const float yR = megaLowPassRight.process (megaHighPassRight.process (r));
            l += (1.4f * fastmath::tanh (12.0f * yL) / 6.0f - l) * a;
            r += (1.4f * fastmath::tanh (12.0f * yR) / 6.0f - r) * a;
        }

        if (stageActive (exciteRamp, a))
        {
            const float hL = exciterLeft1.process (l);
            const float hR = exciterRight1.process (r);
            const float qL = exciterLeft2.process ((4.0f / 9.0f) * fastmath::tanh (9.0f * hL) - hL);
            const float qR = exciterRight2.process ((4.0f / 9.0f) * fastmath::tanh (9.0f * hR) - hR);
            l += (0.15f * hL + 0.8f * qL) * a;
            r += (0.15f * hR + 0.8f * qR) * a;
        }

        // The doubler lines always fill, so raising the amount starts without a gap.
        const float mono = 0.5f * (l + r);
        doublerLines[0].push (mono);
        doublerLines[1].push (mono);
        const float d = doublerRamp.advance();
        doublerLfoA.advance();
        doublerLfoB.advance();
        if (d > 0.0f)
        {
            const float tA = (0.0012f * sineOf (doublerLfoA) + 0.012f) * fs;
            const float tB = (0.0015f * sineOf (doublerLfoB) + 0.018f) * fs;
            const float diff = (doublerLines[0].readFractional (tA) - doublerLines[1].readFractional (tB)) * 0.45f * d;
            l += diff;
            r -= diff;
        }

        const float mid = 0.5f * (l + r);
        const float side = 0.5f * (l - r) * widthRamp.advance();

        const float g = trimRamp.advance();
        const float o = onRamp.advance();
        left[i] = xL + o * (g * (mid + side) - xL);
        right[i] = xR + o * (g * (mid - side) - xR);
    }
}

} // namespace tl
