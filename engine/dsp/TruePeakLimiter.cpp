#include "TruePeakLimiter.h"

#include "FastMath.h"
#include "WideLoops.h"

#include <algorithm>
#include <cmath>

namespace tl
{

namespace
{
// Kaiser windows: the long step's wide enough to keep the band flat to near fs/2; the short step
// sees a band of half its Nyquist frequency and needs far less.
constexpr double longBeta = 10.0, shortBeta = 6.0;

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}
} // namespace

void TruePeakLimiter::designPoint (double offset, int halfTaps, double beta, double* weights) noexcept
{
    constexpr double pi = 3.141592653589793;
    double sum = 0.0;
    for (int j = 0; j < 2 * halfTaps; ++j)
    {
        const double d = offset + (halfTaps - 1) - j; // from tap j to the point
        const double r = d / halfTaps;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
        weights[j] = std::sin (pi * d) / (pi * d) * window;
        sum += weights[j];
    }
    for (int j = 0; j < 2 * halfTaps; ++j)
        weights[j] /= sum;
}

TruePeakLimiter::Interpolator TruePeakLimiter::designInterpolator (int halfTaps) noexcept
{
    Interpolator result;
    double halfway[2 * maxLongHalfTaps], quarter[shortTaps], middle[shortTaps];
    designPoint (0.5, halfTaps, longBeta, halfway);
    designPoint (0.25, shortHalfTaps, shortBeta, quarter);
    designPoint (0.5, shortHalfTaps, shortBeta, middle);
    for (int j = 0; j < halfTaps; ++j)
        result.half[j] = (float) halfway[j];
    for (int j = 0; j < shortHalfTaps; ++j)
    {
        const double near = quarter[j], far = quarter[shortTaps - 1 - j];
        result.quarterSum[j] = (float) (0.5 * (near + far));
        result.quarterDifference[j] = (float) (0.5 * (near - far));
        result.quarterHalf[j] = (float) middle[j];
    }
    return result;
}

void TruePeakLimiter::prepare (double fs)
{
    windowLength = std::max (1, (int) std::lround (0.003 * fs));
    delaySamples = windowLength + 1;
    longHalfTaps = std::clamp ((windowLength - 4) / 2, 1, maxLongHalfTaps);
    estimateDelay = longHalfTaps + shortHalfTaps / 2;
    // A gain required at sample i covers samples i - (estimateDelay + coverMargin) to
    // i - (estimateDelay - 1 - coverMargin): the average must end, and the minimum reach, that far.
    averageLength = std::max (1, windowLength + 2 - (estimateDelay + coverMargin));
    minimumSpan = std::max (averageLength, windowLength + 2 - (estimateDelay - 1 - coverMargin));
    delayLeft.prepare (windowLength + 7);
    delayRight.prepare (windowLength + 7);
    // The queue holds at most minimumSpan + 1 <= W + 3 entries at once; W + 6 leaves room.
    queueGains.assign ((size_t) windowLength + 6, 1.0f);
    queueStamps.assign ((size_t) windowLength + 6, 0);
    averageRing.assign ((size_t) averageLength, 1.0f);
    releaseCoeff = (float) std::exp (-1.0 / (0.08 * fs));
    interpolator = designInterpolator (longHalfTaps);
    reset();
}

void TruePeakLimiter::reset() noexcept
{
    delayLeft.clear();
    delayRight.clear();
    std::fill (&history[0][0], &history[0][0] + 2 * historyLength, 0.0f);
    std::fill (&history2x[0][0][0], &history2x[0][0][0] + 4 * shortHalfTaps, 0.0f);
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    averagePos = 0;
    queueHead = queueTail = sampleCounter = 0;
    gain = 1.0f;
    gainReductionDb = 0.0f;
    averageSum = (double) averageLength;
}

TL_ALWAYS_INLINE void TruePeakLimiter::processBody (float* left, float* right, int n, float ceiling) noexcept
{
    for (int start = 0; start < n; start += maxSlice)
        processSlice (left + start, right + start, std::min (maxSlice, n - start), ceiling);
    gainReductionDb = -20.0f * std::log10 (std::max (1.0e-7f, gain));
}

TL_ALWAYS_INLINE void TruePeakLimiter::raiseToInterSamplePeaks (int channel, const float* in, float* peak, int n) noexcept
{
    const Interpolator& w = interpolator;
    const int H1 = longHalfTaps;
    constexpr int H2 = shortHalfTaps;

    // The channel's last inputs ahead of the slice; at sample i the long step's taps are
    // t[i .. i + 2 H1 - 1], the last 2 H1 inputs, around the interval between t[i + H1 - 1]
    // and t[i + H1].
    float* const e = extended;
    std::copy (history[channel], history[channel] + historyLength, e);
    std::copy (in, in + n, e + historyLength);
    const float* const t = e + historyLength - (2 * H1 - 1);

    // The 2x signal, as its samples and its halfway points, each after its last H2 values.
    float* const x2 = samples2x;
    float* const m2 = halfway2x;
    std::copy (history2x[channel][0], history2x[channel][0] + H2, x2);
    std::copy (history2x[channel][1], history2x[channel][1] + H2, m2);
    for (int i = 0; i < n; ++i)
        x2[H2 + i] = t[i + H1 - 1];
    // Four tap pairs per pass over the slice, so the sums go through memory a quarter as often.
    {
        float* const m = m2 + H2;
        std::fill (m, m + n, 0.0f);
        int j = 0;
        for (; j + 4 <= H1; j += 4)
        {
            const float c0 = w.half[j], c1 = w.half[j + 1], c2 = w.half[j + 2], c3 = w.half[j + 3];
            const float* const a = t + j;
            const float* const b = t + (2 * H1 - 4 - j); // b[3 - k] pairs with a[k]
            for (int i = 0; i < n; ++i)
                m[i] = m[i] + c0 * (a[i] + b[i + 3]) + c1 * (a[i + 1] + b[i + 2])
                       + c2 * (a[i + 2] + b[i + 1]) + c3 * (a[i + 3] + b[i]);
        }
        for (; j < H1; ++j)
        {
            const float c = w.half[j];
            const float* const a = t + j;
            const float* const b = t + (2 * H1 - 1 - j);
            for (int i = 0; i < n; ++i)
                m[i] = m[i] + c * (a[i] + b[i]);
        }
    }

    std::copy (e + n, e + n + historyLength, history[channel]);
    std::copy (x2 + n, x2 + n + H2, history2x[channel][0]);
    std::copy (m2 + n, m2 + n + H2, history2x[channel][1]);

    // At sample i the interval between x[p] and x[p + 1] (p = i - estimateDelay) is x2[H2 / 2 + i],
    // m2[H2 / 2 + i], x2[H2 / 2 + i + 1] on the 2x grid. Its 2x points at offset o from x[p] are
    // x2 (even o) or m2 (odd o) at H2 / 2 + floor (o / 2) + i.
    auto tap = [x2, m2] (int o) { return (o % 2 == 0 ? x2 : m2) + H2 / 2 + (o >= 0 ? o / 2 : (o - 1) / 2); };
    for (int part = 0; part < 2; ++part) // from x[p] to the halfway point, then on to x[p + 1]
    {
        float* const qs = quarterS[part];
        float* const qd = quarterD[part];
        float* const qm = quarterM[part];
        std::fill (qs, qs + n, 0.0f);
        std::fill (qd, qd + n, 0.0f);
        std::fill (qm, qm + n, 0.0f);
        for (int j = 0; j < H2; ++j)
        {
            const float* const nearTap = tap (part + j - H2 + 1);
            const float* const farTap = tap (part + H2 - j);
            const float cs = w.quarterSum[j], cd = w.quarterDifference[j], cm = w.quarterHalf[j];
            for (int i = 0; i < n; ++i)
            {
                const float s = nearTap[i] + farTap[i];
                const float d = nearTap[i] - farTap[i];
                qs[i] = qs[i] + cs * s;
                qd[i] = qd[i] + cd * d;
                qm[i] = qm[i] + cm * s;
            }
        }
    }

    const float* const xp = x2 + H2 / 2;
    const float* const mp = m2 + H2 / 2;
    const float margin = (float) estimateMargin;
    for (int i = 0; i < n; ++i)
    {
        float between = std::abs (mp[i]);
        for (int part = 0; part < 2; ++part)
        {
            between = fastmath::maxOf (between, std::abs (quarterS[part][i]) + std::abs (quarterD[part][i]));
            between = fastmath::maxOf (between, std::abs (quarterM[part][i]));
        }
        const float samples = fastmath::maxOf (std::abs (xp[i]), std::abs (xp[i + 1]));
        peak[i] = fastmath::maxOf (peak[i], fastmath::maxOf (samples, between * margin));
    }
}

TL_ALWAYS_INLINE void TruePeakLimiter::processSlice (float* left, float* right, int n, float ceiling) noexcept
{
    // Passes over the slice: the required gains (no recursion, so they vectorise), the sliding
    // minimum, average and release (the recursions), then the delayed signal times the gain.
    // Per sample the operations and their order are those of the one-sample form.
    {
        float* const peak = required;
        std::fill (peak, peak + n, 0.0f);
        raiseToInterSamplePeaks (0, left, peak, n);
        raiseToInterSamplePeaks (1, right, peak, n);
        for (int i = 0; i < n; ++i)
            required[i] = fastmath::detail::pick (peak[i] > ceiling, ceiling / peak[i], 1.0f);
    }

    {
        const int averageCount = averageLength;
        const int64_t capacity = (int64_t) queueGains.size();
        const int64_t span = minimumSpan;
        // Queue positions modulo the capacity, kept alongside the running counts.
        int64_t headSlot = queueHead % capacity, tailSlot = queueTail % capacity;
        // Local copies keep the running state in registers: the array stores could alias members.
        float* const gains = queueGains.data();
        int64_t* const stamps = queueStamps.data();
        float* const ring = averageRing.data();
        int64_t head = queueHead, tail = queueTail, counter = sampleCounter;
        double sum = averageSum;
        int pos = averagePos;
        float g0 = gain;
        const float release = releaseCoeff;

        for (int i = 0; i < n; ++i)
        {
            const float g = required[i];

            // Sliding minimum over this sample and the minimumSpan - 1 before it.
            while (tail > head && gains[(size_t) (tailSlot == 0 ? capacity - 1 : tailSlot - 1)] >= g)
            {
                --tail;
                tailSlot = tailSlot == 0 ? capacity - 1 : tailSlot - 1;
            }
            gains[(size_t) tailSlot] = g;
            stamps[(size_t) tailSlot] = counter;
            ++tail;
            if (++tailSlot == capacity)
                tailSlot = 0;
            while (stamps[(size_t) headSlot] <= counter - span)
            {
                ++head;
                if (++headSlot == capacity)
                    headSlot = 0;
            }
            const float m = gains[(size_t) headSlot];

            sum += (double) m - (double) ring[pos];
            ring[pos] = m;
            if (++pos == averageCount)
                pos = 0;
            const float a = (float) (sum / (double) averageCount);

            // Down at once, up with the release; both computed so the next sample need not wait.
            const float released = a + (g0 - a) * release;
            g0 = g0 > a ? a : released;
            applied[i] = g0;
            ++counter;
        }

        queueHead = head;
        queueTail = tail;
        sampleCounter = counter;
        averageSum = sum;
        averagePos = pos;
        gain = g0;
    }

    delayLeft.delayBlock (left, delayedLeft, n, delaySamples);
    delayRight.delayBlock (right, delayedRight, n, delaySamples);
    for (int i = 0; i < n; ++i)
    {
        left[i] = fastmath::clampOf (delayedLeft[i] * applied[i], -ceiling, ceiling);
        right[i] = fastmath::clampOf (delayedRight[i] * applied[i], -ceiling, ceiling);
    }
}

TL_WIDE_DISPATCH (void, TruePeakLimiter, process, (float* left, float* right, int n, float ceiling), (left, right, n, ceiling))

} // namespace tl
