#include "ToneAnalyzer.h"

#include "look/Accent.h"
#include "look/Drawing.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "../engine/TavorlineProcessor.h"
#include "../engine/dsp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace tl::ui
{

namespace
{
constexpr double curveSampleRate = 48000.0; // the equaliser is drawn as designed at 48 kHz
// The spectrum's scale: -96 dB sits on the bottom edge of the plot and -96 + 90 = -6 dB on the top
// edge.
constexpr float spectrumFloorDb = -96.0f;
constexpr float spectrumRangeDb = 90.0f;
constexpr float eqRangeDb = 18.0f;
constexpr float dotRadius = 14.0f;
// Used both to design the filters and to place their dots, so a changed value moves curve and dot
// together.
constexpr float shelfLowHz = 120.0f, presenceHz = 4000.0f, shelfHighHz = 12000.0f;

// Indexed by dot; the second entry is the extra parameter of a dot that edits two, or null. The
// order must agree with the switches in dotPosition, dotColour, readout and mouseDrag and with the
// first six bandCurves, since one index serves them all.
const char* const dotIds[ToneAnalyzer::numDots][2] = {
    { "tone_lcut", nullptr }, { "tone_low", nullptr }, { "tone_mid", "tone_mid_freq" },
    { "tone_pres", nullptr }, { "tone_air", nullptr }, { "tone_hcut", nullptr },
};

bool lowCutActive (const tl::ToneTargets& t) { return t.lowCut > 20.5f; }
bool highCutActive (const tl::ToneTargets& t) { return t.highCut < 19900.0f; }
bool usableSampleRate (double fs) { return std::isfinite (fs) && fs > 0.0; }

// Compared exactly, so the smallest movement rebuilds the curves. A target that shapes a curve has
// to be listed here, or computeEqCurve would keep the old curves when only that one moves.
bool sameTargets (const tl::ToneTargets& a, const tl::ToneTargets& b)
{
    return a.low == b.low && a.body == b.body && a.charGain == b.charGain && a.charFreq == b.charFreq
        && a.mid == b.mid && a.midFreq == b.midFreq && a.presence == b.presence && a.air == b.air
        && a.lowCut == b.lowCut && a.highCut == b.highCut;
}

juce::String gainText (float db)
{
    // The plus sign starts at 0.05 because smaller values print as 0.0: 0.04 gives "0.0 dB" and 3
    // gives "+3.0 dB". Negative values bring their own sign.
    return (db > 0.05f ? "+" : "") + juce::String (db, 1) + " dB";
}

juce::String frequencyText (float hz)
{
    // 440 gives "440 Hz", 1500 gives "1.50 kHz" and 12000 gives "12.0 kHz".
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, hz >= 10000.0f ? 1 : 2) + " kHz";
    return juce::String (juce::roundToInt (hz)) + " Hz";
}

float responseDb (const tl::Biquad& f, float hz)
{
    // The small addend bounds the result at -240 dB where the magnitude is zero, instead of minus
    // infinity.
    return (float) (20.0 * std::log10 (tl::magnitudeAt (f, hz, curveSampleRate) + 1e-12));
}

// Takes absolute values, so a band that only cuts counts as much as one that boosts; paint uses
// this to skip flat bands.
float largestMagnitude (const std::array<float, ToneAnalyzer::numPoints>& values)
{
    float largest = 0.0f;
    for (const float v : values)
        largest = std::max (largest, std::abs (v));
    return largest;
}
} // namespace

ToneAnalyzer::ToneAnalyzer (TavorlineProcessor& p)
    : processor (p)
{
    // Hann window, not normalised.
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (fftSize - 1));

    for (int i = 0; i < numPoints; ++i)
        frequencies[(size_t) i] = (float) (20.0 * std::pow (1000.0, (double) i / (double) (numPoints - 1)));
    preSpectrum.fill (-140.0f);
    postSpectrum.fill (-140.0f);

    for (auto* button : { &inputButton, &freezeButton })
    {
        button->setClickingTogglesState (true);
        setAccent (*button, Palette::amber);
        addAndMakeVisible (*button);
    }
    inputButton.setToggleState (true, juce::dontSendNotification);
    inputButton.setTooltip ("Also show the spectrum going into Tone (faint line)");
    freezeButton.setTooltip ("Hold the spectrum still (or click an empty part of the display)");
    inputButton.onClick = [this]
    {
        showInput = inputButton.getToggleState();
        repaint();
    };
    freezeButton.onClick = [this]
    {
        frozen = freezeButton.getToggleState();
        repaint();
    };

    refreshClock.emplace (*this, 33, [this] { timerCallback(); });
}

ToneAnalyzer::~ToneAnalyzer()
{
    // The engine stops writing its rings before anything here goes.
    processor.engine.analyserEnabled.exchange (false);
}

//==============================================================================
float ToneAnalyzer::xOfFrequency (float hz) const
{
    // A log scale over the three decades from 20 Hz to 20 kHz: 200 Hz lies one third of the way
    // across. hz must be above zero.
    return plotArea.getX() + plotArea.getWidth() * std::log (hz / 20.0f) / std::log (1000.0f);
}

float ToneAnalyzer::frequencyOfX (float x) const
{
    const float w = plotArea.getWidth();
    // The inverse of xOfFrequency; a plot with no width gives 20 Hz instead of dividing by zero.
    // Positions outside the plot give frequencies outside the scale, which mouseDrag clamps.
    return 20.0f * std::pow (1000.0f, w > 0.0f ? (x - plotArea.getX()) / w : 0.0f);
}

float ToneAnalyzer::yOfGain (float db) const
{
    const float half = plotArea.getHeight() / 2.0f;
    // 0 dB is the middle and plus or minus 18 dB the edges: in a plot 270 high, +6 dB lies 6 / 18
    // * 135 = 45 above the middle.
    return plotArea.getY() + half - (db / eqRangeDb) * half;
}

float ToneAnalyzer::gainOfY (float y) const
{
    const float half = plotArea.getHeight() / 2.0f;
    // The inverse of yOfGain, with 0 dB for a plot that has no height.
    return half > 0.0f ? (plotArea.getY() + half - y) / half * eqRangeDb : 0.0f;
}

float ToneAnalyzer::yOfLevel (float db) const
{
    // -51 dB lands halfway up. The clamp lets a line run 5 % past either edge, where paint's clip
    // region hides it, so out-of-range levels are not drawn along the border.
    return plotArea.getBottom() - plotArea.getHeight() * std::clamp ((db - spectrumFloorDb) / spectrumRangeDb, -0.05f, 1.05f);
}

// values must hold numPoints entries, matched by index with frequencies. The flag picks the
// vertical scale: absolute level for spectra, gain about the middle line for equaliser curves.
juce::Path ToneAnalyzer::curvePath (const float* values, bool spectrumScale) const
{
    std::vector<juce::Point<float>> points;
    points.reserve ((size_t) numPoints);
    for (int i = 0; i < numPoints; ++i)
        points.push_back ({ xOfFrequency (frequencies[(size_t) i]), spectrumScale ? yOfLevel (values[i]) : yOfGain (values[i]) });
    return smoothPath (points);
}

//==============================================================================
void ToneAnalyzer::timerCallback()
{
    auto& engine = processor.engine;
    // isVisible is this component's own flag, while isShowing below also depends on its parents.
    // Either one being false stops the engine feeding the rings and skips the analysis.
    if (! isVisible())
    {
        engine.analyserEnabled.exchange (false);
        return;
    }

    const bool showing = isShowing();
    engine.analyserEnabled.exchange (showing);
    if (! showing)
        return;

    analyseFrame();
    repaint();
}

void ToneAnalyzer::analyseFrame()
{
    computeEqCurve (false);
    if (frozen)
        return;

    // The newest fftSize samples, read as the engine writes them: an unsigned count and a mask.
    auto& engine = processor.engine;
    const uint32_t count = engine.analyserWriteCount.load (std::memory_order_acquire);
    float loudest = 0.0f;
    for (uint32_t i = 0; i < (uint32_t) fftSize; ++i)
    {
        const uint32_t index = (count + i - (uint32_t) fftSize) & tl::ChainEngine::analyserRingMask;
        preSamples[i] = engine.analyserRingPre[index].load (std::memory_order_relaxed);
        postSamples[i] = engine.analyserRingPost[index].load (std::memory_order_relaxed);
        loudest = std::max (loudest, std::abs (postSamples[i]));
    }

    // Keep showing a decaying spectrum until it has fallen to the floor around 640 Hz. Without a
    // usable sample rate the bins can't be placed, so there is nothing to show.
    hasSignal = usableSampleRate (engine.publishedSampleRate.load (std::memory_order_relaxed))
                && (loudest > 1e-5f || (hasSignal && postSpectrum[120] > spectrumFloorDb));
    computeSpectrum (preSamples.data(), preSpectrum.data());
    computeSpectrum (postSamples.data(), postSpectrum.data());
}

void ToneAnalyzer::computeSpectrum (const float* samples, float* display)
{
    const double fs = processor.engine.publishedSampleRate.load (std::memory_order_relaxed);
    const bool usable = usableSampleRate (fs);
    const double binWidth = usable ? fs / (double) fftSize : 1.0;

    // A rate that is not finite and positive reads as silence: every bin 0, no index from it.
    std::fill (fftData.begin(), fftData.end(), 0.0f);
    if (usable)
    {
        for (int i = 0; i < fftSize; ++i)
            fftData[(size_t) i] = window[(size_t) i] * samples[i];
        fft.performFrequencyOnlyForwardTransform (fftData.data(), true);
    }
    const float* m = fftData.data();

    const double semitone = std::pow (2.0, 1.0 / 12.0);
    const double fullScale = 20.0 * std::log10 (1024.0);
    for (int i = 0; i < numPoints; ++i)
    {
        const double f = frequencies[(size_t) i];
        const double hi = std::min (f * semitone / binWidth, 2047.0);
        const double lo = f / (semitone * binWidth);
        double power = 0.0;
        if (hi - lo < 1.5)
        {
            // Narrower than one and a half bins: interpolate between the two nearest bins.
            const double g = std::min (f / binWidth, 2046.0);
            const auto j = (int) g;
            const double mag = m[j] + ((double) m[j + 1] - (double) m[j]) * (g - (double) j);
            power = mag * mag;
        }
        else
        {
            const auto first = (int) std::ceil (lo);
            const auto last = (int) hi;
            double sum = 0.0;
            for (int k = first; k <= last; ++k)
                sum += (double) m[k] * (double) m[k];
            power = last >= first ? sum / (double) (last - first + 1) : 0.0;
        }
        // A tilt of +4.5 dB per octave about 1 kHz, so a voice reads roughly flat.
        rawSpectrum[(size_t) i] = (float) (10.0 * std::log10 (power + 1e-20) - fullScale + 4.5 * std::log2 (f / 1000.0));
    }

    for (int i = 0; i < numPoints; ++i)
    {
        const float left = rawSpectrum[(size_t) std::max (i - 1, 0)];
        const float right = rawSpectrum[(size_t) std::min (i + 1, numPoints - 1)];
        const float s = 0.25f * left + 0.5f * rawSpectrum[(size_t) i] + 0.25f * right;
        display[i] += (s - display[i]) * (s > display[i] ? 0.55f : 0.12f);
    }
}

void ToneAnalyzer::computeEqCurve (bool force)
{
    const auto s = processor.getSettings();
    const auto t = tl::mapToneTargets (s);
    if (! force && curveValid && sameTargets (t, cachedTargets) && s.tone_on == cachedSettings.tone_on)
        return;

    cachedSettings = s;
    cachedTargets = t;
    curveValid = true;

    tl::Biquad lowCut, low, mid, presence, air, highCut, body, character;
    if (lowCutActive (t))
        tl::makeHighPass (lowCut, t.lowCut, 0.7071, curveSampleRate);
    tl::makeLowShelf (low, shelfLowHz, t.low, curveSampleRate);
    tl::makePeak (mid, t.midFreq, 0.9, t.mid, curveSampleRate);
    tl::makePeak (presence, presenceHz, 1.0, t.presence, curveSampleRate);
    tl::makeHighShelf (air, shelfHighHz, t.air, curveSampleRate);
    if (highCutActive (t))
        tl::makeLowPass (highCut, t.highCut, 0.7071, curveSampleRate);
    tl::makePeak (body, 300.0, 1.0, t.body, curveSampleRate);
    tl::makePeak (character, t.charFreq, 0.9, t.charGain, curveSampleRate);

    for (size_t i = 0; i < (size_t) numPoints; ++i)
    {
        const float f = frequencies[i];
        bandCurves[0][i] = responseDb (lowCut, f);
        bandCurves[1][i] = responseDb (low, f);
        bandCurves[2][i] = responseDb (mid, f);
        bandCurves[3][i] = responseDb (presence, f);
        bandCurves[4][i] = responseDb (air, f);
        bandCurves[5][i] = responseDb (highCut, f);
        bandCurves[6][i] = responseDb (body, f) + responseDb (character, f);
        // While Tone is off its bands keep their shapes (drawn muted), but nothing is applied.
        float total = 0.0f;
        if (s.tone_on)
            for (const auto& band : bandCurves)
                total += band[i];
        totalCurve[i] = total;
    }
}

//==============================================================================
juce::Point<float> ToneAnalyzer::dotPosition (int dot) const
{
    const auto& t = cachedTargets;
    const float left = plotArea.getX() + 10.0f, right = plotArea.getRight() - 10.0f;
    // The cut dots would sit on the very edge of the plot at 20 Hz or 20 kHz; this keeps them 10
    // pixels inside, where they can be grabbed.
    const auto keepInside = [&] (float x) { return std::max (left, std::min (x, right)); };
    switch (dot)
    {
        // An active cut's dot sits at -3 dB, the level of a second-order filter with Q 0.7071 at
        // its corner; an inactive one rests on the zero line.
        case 0: return { keepInside (xOfFrequency (t.lowCut)), yOfGain (lowCutActive (t) ? -3.0f : 0.0f) };
        // Shelf dots are drawn at half the shelf's gain, so +8 dB shows at +4; mouseDrag doubles
        // the position to undo this.
        case 1: return { xOfFrequency (shelfLowHz), yOfGain (t.low / 2.0f) };
        case 2: return { xOfFrequency (t.midFreq), yOfGain (t.mid) };
        case 3: return { xOfFrequency (presenceHz), yOfGain (t.presence) };
        case 4: return { xOfFrequency (shelfHighHz), yOfGain (t.air / 2.0f) };
        default: return { keepInside (xOfFrequency (t.highCut)), yOfGain (highCutActive (t) ? -3.0f : 0.0f) };
    }
}

// Returns the nearest dot closer than dotRadius, or -1. The strict comparison means a point
// exactly 14 away misses and the lower index wins a tie.
int ToneAnalyzer::hitTest (juce::Point<float> p) const
{
    int best = -1;
    float bestDistance = dotRadius;
    for (int i = 0; i < numDots; ++i)
    {
        const float distance = dotPosition (i).getDistanceFrom (p);
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

juce::Colour ToneAnalyzer::dotColour (int band) const
{
    if (! cachedSettings.tone_on)
        return Palette::muted;
    switch (band)
    {
        case 0: case 5: return Palette::steel;
        case 1: return Palette::blue;
        case 2: return Palette::violet;
        case 3: return Palette::pink;
        case 4: return Palette::accent;
        // Reached by the seventh band, which has no dot of its own.
        default: return Palette::amber;
    }
}

juce::String ToneAnalyzer::readout (int dot) const
{
    // Shows the mapped targets, which are what the curves are built from; they can differ from the
    // parameter the dot edits, as userShare in mouseDrag allows for.
    const auto& t = cachedTargets;
    switch (dot)
    {
        case 0: return "Low cut  " + (lowCutActive (t) ? frequencyText (t.lowCut) : juce::String ("off"));
        case 1: return "Low  " + gainText (t.low);
        case 2: return "Mid  " + gainText (t.mid) + "  @ " + frequencyText (t.midFreq);
        case 3: return "Presence  " + gainText (t.presence);
        case 4: return "Air  " + gainText (t.air);
        default: return "High cut  " + (highCutActive (t) ? frequencyText (t.highCut) : juce::String ("off"));
    }
}

// Takes the value in the parameter's own units and converts it to the 0 to 1 range the host
// expects. An id with no parameter is ignored. During a drag the surrounding gesture was opened by
// mouseDown.
void ToneAnalyzer::setParameter (const char* id, float value)
{
    if (auto* param = processor.apvts.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

//==============================================================================
void ToneAnalyzer::mouseMove (const juce::MouseEvent& e)
{
    const int i = hitTest (e.position);
    if (i != hoverIndex)
    {
        hoverIndex = i;
        repaint();
    }
    setMouseCursor (i >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void ToneAnalyzer::mouseExit (const juce::MouseEvent&)
{
    // A drag may leave the component, so the highlight stays until mouseUp decides it again.
    if (hoverIndex >= 0 && dragIndex < 0)
    {
        hoverIndex = -1;
        repaint();
    }
}

void ToneAnalyzer::mouseDown (const juce::MouseEvent& e)
{
    dragIndex = hitTest (e.position);
    if (dragIndex < 0)
    {
        // Sending the notification runs freezeButton's onClick, so clicking the plot and clicking
        // the button share one path to the frozen flag.
        if (plotArea.contains (e.position))
            freezeButton.setToggleState (! freezeButton.getToggleState(), juce::sendNotification);
        return;
    }

    const auto dot = dotPosition (dragIndex);
    // Remembers where inside the dot it was grabbed, so the dot does not jump to the pointer on
    // the first move.
    dragOffset = e.position - dot;
    dragStart = dot;
    // Opens a gesture for each parameter of the dot, two for the mid dot, so the host can treat
    // the drag as one edit. mouseUp closes the same set, which relies on dragIndex staying
    // unchanged in between.
    for (const char* id : dotIds[dragIndex])
        if (id != nullptr)
            if (auto* param = processor.apvts.getParameter (id))
                param->beginChangeGesture();
}

void ToneAnalyzer::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0)
        return;

    auto q = e.position - dragOffset;
    if (e.mods.isShiftDown())
        q = dragStart + (q - dragStart) * 0.25f; // fine adjustment

    float g = gainOfY (q.y);
    if (dragIndex == 1 || dragIndex == 4)
        g *= 2.0f; // shelf dots sit at half their gain
    // Only the mid dot uses this; the other gains go through userShare, which clamps after its
    // subtraction.
    const float limited = std::clamp (g, -12.0f, 12.0f);
    const auto& s = cachedSettings;
    const auto& t = cachedTargets;
    // A target can hold more than the user's own parameter, so the rest is subtracted before
    // storing. With a total of 5 dB and a user value of 3, dragging to 6 stores 6 - (5 - 3) = 4,
    // and the dot lands under the pointer.
    const auto userShare = [&] (float total, float userValue) { return std::clamp (g - (total - userValue), -12.0f, 12.0f); };

    switch (dragIndex)
    {
        case 0: setParameter ("tone_lcut", std::clamp (frequencyOfX (q.x), 20.0f, 1000.0f)); break;
        case 1: setParameter ("tone_low", userShare (t.low, s.tone_low)); break;
        case 2:
            setParameter ("tone_mid", limited);
            setParameter ("tone_mid_freq", std::clamp (frequencyOfX (q.x), 500.0f, 2000.0f));
            break;
        case 3: setParameter ("tone_pres", userShare (t.presence, s.tone_pres)); break;
        case 4: setParameter ("tone_air", userShare (t.air, s.tone_air)); break;
        default: setParameter ("tone_hcut", std::clamp (frequencyOfX (q.x), 2000.0f, 20000.0f)); break;
    }

    // Refreshed now rather than at the next timer tick, because the next drag event computes its
    // share from the cached totals.
    computeEqCurve (true);
    repaint();
}

void ToneAnalyzer::mouseUp (const juce::MouseEvent& e)
{
    // Must run before dragIndex is reset, since it names the gestures to close.
    if (dragIndex >= 0)
        for (const char* id : dotIds[dragIndex])
            if (id != nullptr)
                if (auto* param = processor.apvts.getParameter (id))
                    param->endChangeGesture();
    dragIndex = -1;
    // The pointer may have ended up away from the dot, for instance after a clamped drag, so the
    // hover is looked up afresh.
    hoverIndex = hitTest (e.position);
    repaint();
}

void ToneAnalyzer::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int dot = hitTest (e.position);
    if (dot < 0)
        return;

    for (const char* id : dotIds[dot])
        if (id != nullptr)
            if (auto* param = processor.apvts.getParameter (id))
            {
                // JUCE reports a double click after the second mouseUp, so the gesture from
                // mouseDown is already closed and this one does not nest. getDefaultValue is
                // already in the 0 to 1 range and needs no conversion.
                param->beginChangeGesture();
                param->setValueNotifyingHost (param->getDefaultValue());
                param->endChangeGesture();
            }
    computeEqCurve (true);
    repaint();
}

//==============================================================================
void ToneAnalyzer::resized()
{
    const float rw = (float) std::max (getWidth() - 2, 0);
    const float rh = (float) std::max (getHeight() - 2, 0);
    // Buttons are placed from the right edge: at a width of 800, Freeze spans 723 to 787 and Input
    // 659 to 717.
    const int freezeX = (int) (rw + 1.0f) - 76;
    freezeButton.setBounds (freezeX, 10, 64, 24);
    inputButton.setBounds (freezeX - 64, 10, 58, 24);
    // 34 pixels on the right for the dB labels, 20 below for the frequency labels.
    plotArea = { 9.0f, 9.0f, std::max (std::max (rw - 8.0f, 0.0f) - 34.0f, 0.0f), std::max (std::max (rh - 8.0f, 0.0f) - 20.0f, 0.0f) };
}

// Paints back to front: card, grid and labels, spectrum, band curves, total curve, dots, readout,
// status text. It reads cached state only, so whatever changes that state has to call repaint.
void ToneAnalyzer::paint (juce::Graphics& g)
{
    const juce::Colour white (0xffffffffu);
    const bool toneOn = cachedSettings.tone_on;
    const auto& plot = plotArea;
    drawCard (g, getLocalBounds().toFloat(), 12.0f);

    g.setFont (uiFont (10.0f, false));
    for (const int hz : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
    {
        const float x = std::round (xOfFrequency ((float) hz));
        g.setColour (white.withAlpha (0.045f));
        g.fillRect (juce::Rectangle<float> (x, plot.getY(), 1.0f, plot.getHeight()));
        g.setColour (Palette::muted.withAlpha (0.8f));
        g.drawText (hz < 1000 ? juce::String (hz) : juce::String (hz / 1000) + "k",
                    juce::Rectangle<float> (x - 20.0f, plot.getBottom() + 3.0f, 40.0f, 14.0f), juce::Justification::centred, true);
    }

    for (const int db : { -12, -6, 0, 6, 12 })
    {
        const float y = std::round (yOfGain ((float) db));
        g.setColour (white.withAlpha (db == 0 ? 0.1f : 0.045f));
        g.fillRect (juce::Rectangle<float> (plot.getX(), y, plot.getWidth(), 1.0f));
        g.setColour (Palette::amber.withAlpha (0.75f));
        g.drawText ((db > 0 ? "+" : "") + juce::String (db), juce::Rectangle<float> (plot.getRight() + 4.0f, y - 7.0f, 28.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }

    {
        // The clip covers the curves only and ends with this block, so dots and their halos near
        // an edge are drawn whole.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (plot.toNearestInt());

        if (hasSignal)
        {
            if (showInput)
            {
                g.setColour (Palette::textDim.withAlpha (0.3f));
                g.strokePath (curvePath (preSpectrum.data(), true), juce::PathStrokeType (1.0f));
            }
            auto post = curvePath (postSpectrum.data(), true);
            juce::Path area (post);
            // Closes the shape just below the plot, so the bottom edge of the fill is hidden by
            // the clip.
            area.lineTo (plot.getRight(), plot.getBottom() + 2.0f);
            area.lineTo (plot.getX(), plot.getBottom() + 2.0f);
            area.closeSubPath();
            g.setGradientFill (juce::ColourGradient (white.withAlpha (0.13f), 0.0f, plot.getY() + plot.getHeight() / 4.0f,
                                                     white.withAlpha (0.01f), 0.0f, plot.getBottom(), false));
            g.fillPath (area);
            g.setColour (white.withAlpha (frozen ? 0.25f : 0.38f));
            g.strokePath (post, juce::PathStrokeType (1.1f));
        }

        const float zeroY = yOfGain (0.0f);
        for (int k = 0; k < numBands; ++k)
        {
            // A band that stays within 0.05 dB of flat would only thicken the zero line, so it is
            // left out.
            if (largestMagnitude (bandCurves[(size_t) k]) < 0.05f)
                continue;
            const bool lit = k == hoverIndex || k == dragIndex;
            const auto c = dotColour (k);
            auto band = curvePath (bandCurves[(size_t) k].data(), false);
            juce::Path area (band);
            // Returns along the 0 dB line, so the fill lies between curve and zero for boosts and
            // cuts alike.
            area.lineTo (xOfFrequency (frequencies.back()), zeroY);
            area.lineTo (xOfFrequency (frequencies.front()), zeroY);
            area.closeSubPath();
            g.setColour (c.withAlpha (lit ? 0.3f : 0.16f));
            g.fillPath (area);
            g.setColour (c.withAlpha (lit ? 0.95f : 0.55f));
            g.strokePath (band, juce::PathStrokeType (1.2f));
        }

        const auto total = curvePath (totalCurve.data(), false);
        const auto totalColour = toneOn ? Palette::amber : Palette::muted;
        // Wide faint strokes go first and the narrow opaque one last, which gives the line a glow
        // without covering it.
        for (const auto& [width, alpha] : { std::pair { 8.0f, 0.12f }, std::pair { 4.0f, 0.25f }, std::pair { 2.2f, 1.0f } })
        {
            g.setColour (totalColour.withAlpha (alpha));
            g.strokePath (total, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    for (int i = 0; i < numDots; ++i)
    {
        const auto p = dotPosition (i);
        const auto c = dotColour (i);
        const bool lit = i == hoverIndex || i == dragIndex;
        if (lit)
        {
            g.setColour (c.withAlpha (0.22f));
            g.fillEllipse (juce::Rectangle<float> (26.0f, 26.0f).withCentre (p));
        }
        g.setColour (Palette::cardBottom);
        g.fillEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (p));
        g.setColour (c);
        g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (p));
        g.setColour (lit ? white : white.withAlpha (0.85f));
        g.drawEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (p), 1.5f);
    }

    // A drag takes precedence, so the readout stays with the held dot even if the pointer passes
    // another.
    const int shown = dragIndex >= 0 ? dragIndex : hoverIndex;
    if (shown >= 0)
    {
        const auto p = dotPosition (shown);
        const auto text = readout (shown);
        const auto font = uiFont (12.0f, true);
        const float w = font.getStringWidthFloat (text) + 20.0f;
        float top = p.y - 38.0f;
        // The box normally sits above the dot. With the plot's top at 9, a dot at y = 40 would put
        // it at 2, so it goes below at 54 instead.
        if (top < plot.getY())
            top = p.y + 14.0f;
        const auto box = juce::Rectangle<float> (p.x - w / 2.0f, top, w, 24.0f)
                             .constrainedWithin (getLocalBounds().toFloat().reduced (4.0f));
        g.setColour (Palette::popup.withAlpha (0.96f));
        g.fillRoundedRectangle (box, 12.0f);
        g.setColour (dotColour (shown).withAlpha (0.8f));
        g.drawRoundedRectangle (box, 12.0f, 1.0f);
        g.setColour (Palette::text);
        g.setFont (font);
        g.drawText (text, box, juce::Justification::centred, false);
    }

    const juce::Rectangle<float> status (plot.getX(), plot.getY() + 12.0f, plot.getWidth(), 40.0f);
    g.setFont (uiFont (12.0f, false));
    // Tone being off hides the hint about playing audio, so the two messages never overlap.
    if (! toneOn)
    {
        g.setColour (Palette::muted);
        g.drawText ("Tone is off", status, juce::Justification::centredTop, true);
    }
    else if (! hasSignal)
    {
        g.setColour (Palette::muted.withAlpha (0.8f));
        g.drawText ("Play audio to see the spectrum. Drag the dots to shape the tone.", status, juce::Justification::centredTop, true);
    }

    if (frozen)
    {
        g.setColour (Palette::amber.withAlpha (0.9f));
        g.setFont (uiFont (11.0f, true));
        g.drawText ("FROZEN", juce::Rectangle<float> (plot.getX() + 8.0f, 12.0f, 80.0f, 20.0f), juce::Justification::centredLeft, true);
    }
}

} // namespace tl::ui
