/*
 * Adds a ducked reverb and a ducked delay with filtered feedback to a stereo buffer in place.
 * prepare sizes the buffers for a sample rate and must come before update, which turns the
 * settings into ramp targets, reverb parameters and delay routing for the processing to read. In
 * each slice the dry input sets the ducking gains and feeds the pre-delay, reverb and delay lines;
 * both wet parts are then summed and pass through tilt, width, trim and the on/off fade. Filters,
 * envelope, glide and ramps carry their state onwards, so slices must run in order.
 */
#include "SpaceModule.h"

#include "FastMath.h"
#include "WideLoops.h"

#include <algorithm>
#include <cmath>

namespace tl
{

namespace
{
// Reached at 100 % duck and full envelope; a 50 % setting ducks by at most 9 dB.
constexpr float duckRangeDb = 18.0f;
constexpr int duckInterval = 8; // ducking gains are refreshed every 8 samples
constexpr float saturationDrive = 1.3f;

inline float dbToGain (float db) noexcept { return fastmath::dbToGain (db); }
} // namespace

// Leaves the reverb on its default voice and the shelves without coefficients for the new rate, so
// update has to follow before audio is processed.
void SpaceModule::prepare (double fs)
{
    sampleRate = fs;
    reverb.prepare (fs);

    for (auto& d : preDelay)
        d.prepare (12 + (int) (0.15 * fs));
    // The 2.5 s matches the upper limit of resolveDelayTime.
    for (auto& d : delayLines)
        d.prepare (12 + (int) (2.5 * fs));

    envelopeCoefficients (duckEnvelope, 0.01, 0.25, fs);

    for (auto* r : { &reverbLevel, &delayLevel, &trimRamp, &widthRamp })
        r->setLength (0.02, fs);
    onRamp.setLength (0.03, fs);
    trimRamp.snapTo (1.0f);
    widthRamp.snapTo (1.0f);
    // Snapped, so a module that is already on starts without a fade-in.
    onRamp.snapTo (isOn ? 1.0f : 0.0f);

    delayGlide = onePoleCoefficient (0.08, fs);
    delayLfoIncrement = 0.6 / fs;

    for (auto* f : { &highPassLeft, &highPassRight })
        makeHighPass (*f, 150.0, 0.7071, fs);
    for (auto* f : { &lowPassLeft, &lowPassRight })
        makeLowPass (*f, 5500.0, 0.7071, fs);

    // Both are markers: a tone other than 1000 makes the next update build the shelves for this
    // rate, and a negative delay makes processing start at its target instead of gliding there.
    lastTone = 1000.0f;
    delayCurrent = -1.0f;
    reset();
}

// Reads tempoBpm, so a tempo change reaches a synchronised delay only when this runs again.
void SpaceModule::update (const Settings& s) noexcept
{
    isOn = s.spc_on;
    onRamp.setTarget (isOn ? 1.0f : 0.0f);

    const auto& row = spaceCharacterRow (s.spc_char);
    // Macro 50 gives 1 and keeps the mixes as set, 100 doubles them and 0 mutes both effects.
    // Reverb mix 40 at macro 75 in the Slap row gives 0.4 * 1.5 * 0.35 = 0.21.
    const float amount = std::clamp (s.spc_macro, 0.0f, 100.0f) / 50.0f;

    reverbLevel.setTarget (s.spc_rvb_mix / 100.0f * amount * row.reverbLevel);
    delayLevel.setTarget (s.spc_dly_mix / 100.0f * amount * row.delayLevel);

    // Limited after scaling: 6 s in the Dream row would be 14.4 s and becomes 12 s.
    reverb.setParameters (row.size, std::clamp (s.spc_rvb_time * row.timeScale, 0.2f, 12.0f),
                          row.dampingHz, row.modulationMs);

    preDelaySamples = (float) (s.spc_rvb_pre * 0.001 * sampleRate);
    reverbDuck = s.spc_rvb_duck / 100.0f;
    delayDuck = s.spc_dly_duck / 100.0f;

    // Dream at 120 BPM gives 0.75 s, which is 36000 samples at 48 kHz. Only the target jumps;
    // processBody glides towards it.
    delayTarget = (float) (resolveDelayTime (s, tempoBpm) * sampleRate);

    slap = row.delayMode == spaceDelaySlap;
    feedback = std::clamp (s.spc_dly_fb, 0.0f, 95.0f) / 100.0f;
    if (slap)
        feedback = std::min (feedback, 0.1f);
    pingPong = s.spc_dly_pp && ! slap;

    if (s.spc_tone != lastTone)
    {
        lastTone = s.spc_tone;
        // Tone 50 gives t = 0.5, so the lows drop 3 dB and the highs rise 3 dB; a negative tone
        // tilts the other way.
        const double t = s.spc_tone / 100.0;
        for (auto* f : { &lowShelfLeft, &lowShelfRight })
            makeLowShelf (*f, 400.0, -6.0 * t, sampleRate);
        for (auto* f : { &highShelfLeft, &highShelfRight })
            makeHighShelf (*f, 3000.0, 6.0 * t, sampleRate);
    }

    widthRamp.setTarget (std::clamp (s.spc_width, 0.0f, 150.0f) / 100.0f);
    trimRamp.setTarget (dbToGain (s.spc_trim));
}

// left and right hold the dry signal until the last loop of a slice overwrites them, so a pass
// that needs the dry input must come before that loop.
TL_ALWAYS_INLINE void SpaceModule::processBody (float* left, float* right, int n) noexcept
{
    // Once the fade-out has finished the buffer is left untouched. Clearing waits until the module
    // is switched on again, so an old tail is not heard then.
    if (onRamp.restsAtZero())
    {
        needsReset = true;
        reverbPeak = delayPeak = duckDb = 0.0f;
        return;
    }

    if (needsReset)
    {
        reset();
        needsReset = false;
    }
    if (delayCurrent < 0.0f)
        delayCurrent = delayTarget;

    reverbPeak = delayPeak = duckDb = 0.0f;
    const float vibratoDepth = (float) (0.0004 * sampleRate);
    const float duckMax = std::max (reverbDuck, delayDuck);

    // Passes over the chunk, each with one recursion at most, so that independent work of
    // neighbouring samples overlaps; per sample the operations and their order are unchanged.
    for (int start = 0; start < n; start += maxSlice)
    {
        const int m = std::min (maxSlice, n - start);
        float* const xL = left + start;
        float* const xR = right + start;
        float* const gR = passReverbGain;
        float* const gD = passDelayGain;
        float* const wL = passWetLeft;
        float* const wR = passWetRight;
        float* const dist = passDistance;

        // Ducking, refreshed every 8 samples counted from the start of the call.
        {
            // Local copies keep the states in registers (the array stores could alias members).
            EnvelopeFollower duck = duckEnvelope;
            reverbLevel.fill (gR, m);
            delayLevel.fill (gD, m);
            float revGain = reverbDuckGain, dlyGain = delayDuckGain, duckMaxDb = duckDb;
            for (int i = 0; i < m; ++i)
            {
                // The louder dry channel drives one envelope, so both sides duck equally and the
                // stereo image holds.
                const float env = duck.step (std::max (std::abs (xL[i]), std::abs (xR[i])));
                if ((start + i) % duckInterval == 0)
                {
                    // The floor keeps silence out of the logarithm. An envelope of -35 dB gives e
                    // = 0.5, so a 50 % duck lowers the gain by 18 * 0.5 * 0.5 = 4.5 dB.
                    const float envDb = fastmath::gainToDb (std::max (env, 1.0e-7f));
                    const float e = std::clamp ((envDb + 50.0f) / 30.0f, 0.0f, 1.0f); // -50 .. -20 dBFS
                    revGain = dbToGain (-duckRangeDb * reverbDuck * e);
                    dlyGain = dbToGain (-duckRangeDb * delayDuck * e);
                    duckMaxDb = std::max (duckMaxDb, duckRangeDb * duckMax * e);
                }
                gR[i] = revGain * gR[i];
                gD[i] = dlyGain * gD[i];
            }
            duckEnvelope = duck;
            reverbDuckGain = revGain;
            delayDuckGain = dlyGain;
            duckDb = duckMaxDb;
        }

        std::fill (passPreDelay, passPreDelay + m, preDelaySamples);
        preDelay[0].delayFractionalBlock (xL, passPreDelay, wL, m);
        preDelay[1].delayFractionalBlock (xR, passPreDelay, wR, m);
        reverb.processBlock (wL, wR, wL, wR, m);
        for (int i = 0; i < m; ++i)
        {
            // Ducking acts on the reverb's output, so a tail that is already ringing is lowered
            // too.
            wL[i] *= gR[i];
            wR[i] *= gR[i];
        }
        reverbPeak = std::max (reverbPeak, fastmath::peakOf (wL, wR, m));

        {
            // Locals, so the recursions do not go through memory (the array stores could alias).
            float current = delayCurrent;
            double phase = delayLfoPhase;
            const float glide = delayGlide, target = delayTarget;
            const double increment = delayLfoIncrement;
            for (int i = 0; i < m; ++i)
            {
                // One-pole glide: each sample keeps the share delayGlide of the old distance and
                // takes the rest from the target.
                current = (1.0f - glide) * target + glide * current;
                phase += increment;
                if (phase >= 1.0)
                    phase -= 1.0;
                passPhase[i] = phase;
                dist[i] = current;
            }
            delayCurrent = current;
            delayLfoPhase = phase;
        }
        // The vibrato swings 0.4 ms either way, 19.2 samples at 48 kHz. It is added after
        // delayCurrent is stored, so it never feeds into the glide.
        for (int i = 0; i < m; ++i)
            dist[i] = fastmath::sin2PiFast (passPhase[i]) * vibratoDepth + dist[i];

        Biquad hpL = highPassLeft, hpR = highPassRight, lpL = lowPassLeft, lpR = lowPassRight;
        float fbL = feedbackLeft, fbR = feedbackRight, peak = delayPeak;

        // When every read of the slice lies behind the slice's first write (the delay is at
        // least the slice long, the usual case), the reads, the feedback filters and the
        // saturation run as separate passes ahead of the writes: same values, and the tanh no
        // longer waits on the filter recursions.
        bool readsAhead = true;
        // The negated test also sends a NaN distance to the sample-by-sample branch. A 1 ms delay
        // at 48 kHz stays below 68 samples even with vibrato, so a slice of 100 goes there as
        // well.
        for (int i = 0; i < m; ++i)
            if (! (dist[i] >= (float) m))
                readsAhead = false;

        if (readsAhead)
        {
            float* const dLa = passDelayLeft;
            float* const dRa = passDelayRight;
            float* const fL = passFeedbackLeft;
            float* const fR = passFeedbackRight;
            // The pushes come later, so each read names the write position its sample will have by
            // then, w0 + i.
            const int w0L = delayLines[0].writeIndex, w0R = delayLines[1].writeIndex;
            for (int i = 0; i < m; ++i)
            {
                dLa[i] = delayLines[0].readFractionalAt (w0L + i, dist[i]);
                dRa[i] = delayLines[1].readFractionalAt (w0R + i, dist[i]);
            }
            for (int i = 0; i < m; ++i)
            {
                fL[i] = lpL.process (hpL.process (dLa[i]));
                fR[i] = lpR.process (hpR.process (dRa[i]));
            }
            for (int i = 0; i < m; ++i)
            {
                // Dividing by the drive keeps quiet repeats near unity gain, while the tanh holds
                // loud ones to about 1 / 1.3 = 0.77.
                fL[i] = fastmath::tanhFast (saturationDrive * fL[i]) / saturationDrive;
                fR[i] = fastmath::tanhFast (saturationDrive * fR[i]) / saturationDrive;
            }
            for (int i = 0; i < m; ++i)
            {
                const float mono = 0.5f * (xL[i] + xR[i]);
                if (slap)
                {
                    // Both lines get the same value, built from the left feedback alone, which
                    // keeps the slap mono.
                    const float v = mono + feedback * fL[i];
                    delayLines[0].push (v);
                    delayLines[1].push (v);
                }
                else if (pingPong)
                {
                    // The input enters the left line only and each line feeds the other. At
                    // feedback 0.5 the repeats run left 1, right 0.5, left 0.25, before filtering
                    // and saturation.
                    delayLines[0].push (mono + feedback * fR[i]);
                    delayLines[1].push (feedback * fL[i]);
                }
                else
                {
                    delayLines[0].push (xL[i] + feedback * fL[i]);
                    delayLines[1].push (xR[i] + feedback * fR[i]);
                }
                peak = std::max (peak, std::abs (dLa[i] * gD[i]));
                wL[i] = dLa[i] * gD[i] + wL[i];
                wR[i] = dRa[i] * gD[i] + wR[i];
            }
            if (m > 0)
            {
                fbL = fL[m - 1];
                fbR = fR[m - 1];
            }
        }
        else
        {
            // Here a read may need a sample pushed earlier in the same slice, so read, filter and
            // write must alternate. Routing changes have to be made in both branches.
            for (int i = 0; i < m; ++i)
            {
                // Read before the write: a delay of distance + 1 samples.
                const float dL = delayLines[0].readFractional (dist[i]);
                const float dR = delayLines[1].readFractional (dist[i]);

                fbL = fastmath::tanhFast (saturationDrive * lpL.process (hpL.process (dL))) / saturationDrive;
                fbR = fastmath::tanhFast (saturationDrive * lpR.process (hpR.process (dR))) / saturationDrive;

                const float mono = 0.5f * (xL[i] + xR[i]);
                if (slap)
                {
                    const float v = mono + feedback * fbL;
                    delayLines[0].push (v);
                    delayLines[1].push (v);
                }
                else if (pingPong)
                {
                    delayLines[0].push (mono + feedback * fbR);
                    delayLines[1].push (feedback * fbL);
                }
                else
                {
                    delayLines[0].push (xL[i] + feedback * fbL);
                    delayLines[1].push (xR[i] + feedback * fbR);
                }

                // The delay is heard before its feedback filters.
                peak = std::max (peak, std::abs (dL * gD[i]));
                wL[i] = dL * gD[i] + wL[i];
                wR[i] = dR * gD[i] + wR[i];
            }
        }
        // The next slice copies the filters from the members again, so their states must be stored
        // here.
        highPassLeft = hpL; highPassRight = hpR; lowPassLeft = lpL; lowPassRight = lpR;
        feedbackLeft = fbL;
        feedbackRight = fbR;
        delayPeak = peak;

        // A flat tilt (0 dB shelves at rest) leaves the wet signal as it is.
        if (! (lowShelfLeft.passesUnchanged() && highShelfLeft.passesUnchanged()
               && lowShelfRight.passesUnchanged() && highShelfRight.passesUnchanged()))
        {
            for (int i = 0; i < m; ++i)
            {
                wL[i] = highShelfLeft.process (lowShelfLeft.process (wL[i]));
                wR[i] = highShelfRight.process (lowShelfRight.process (wR[i]));
            }
        }

        // Their last use as gains was the delay mix above; dist is free as well, since the delay
        // reads are done.
        float* const widthAt = gR; // the gain arrays are free again
        float* const trimAt = gD;
        float* const onAt = dist;
        widthRamp.fill (widthAt, m);
        trimRamp.fill (trimAt, m);
        onRamp.fill (onAt, m);
        for (int i = 0; i < m; ++i)
        {
            const float tl = wL[i];
            const float tr = wR[i];

            const float mid = 0.5f * (tl + tr);
            // Width 0 leaves only the mid, which is mono; 1 restores the wet left and right; 1.5
            // widens them.
            const float side = 0.5f * (tl - tr) * widthAt[i];

            const float g = trimAt[i];
            const float o = onAt[i];
            const float inL = xL[i], inR = xR[i];
            // Blends from the untouched input at o = 0 to the trimmed sum of dry and wet at o = 1,
            // so the trim scales the dry signal too.
            xL[i] = inL + o * (g * (inL + mid + side) - inL);
            xR[i] = inR + o * (g * (inR + mid - side) - inR);
        }
    }
}

// Clears audio memory only. Ramps, coefficients, the delay glide and its LFO phase stay, so a
// restart continues from the current settings.
void SpaceModule::reset() noexcept
{
    reverb.reset();
    for (auto& d : preDelay)
        d.clear();
    for (auto& d : delayLines)
        d.clear();
    for (auto* f : { &highPassLeft, &highPassRight, &lowPassLeft, &lowPassRight,
                     &lowShelfLeft, &highShelfLeft, &lowShelfRight, &highShelfRight })
        f->clear();
    feedbackLeft = feedbackRight = 0.0f;
    duckEnvelope.value = 0.0f;
}

TL_WIDE_DISPATCH (void, SpaceModule, process, (float* left, float* right, int n), (left, right, n))

} // namespace tl
