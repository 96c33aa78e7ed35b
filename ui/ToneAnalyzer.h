#pragma once

#include "../engine/Settings.h"
#include "../engine/dsp/ToneTargets.h"
#include "RefreshClock.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

class TavorlineProcessor;

namespace tl::ui
{

// The Tone page's picture: the live spectrum after the Tone module (and, faintly, before it),
// the equaliser's response band by band and in total, and six dots that edit the Tone
// parameters. The engine fills its analyser rings only while this view raises analyserEnabled.
class ToneAnalyzer : public juce::Component
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numPoints = 240;
    static constexpr int numBands = 7;
    static constexpr int numDots = 6;

    explicit ToneAnalyzer (TavorlineProcessor& processor);
    ~ToneAnalyzer() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // One frame's work without the painting: the curves when the Tone targets moved, then
    // (unless frozen) the newest samples of both rings and their spectra.
    void analyseFrame();

    // A 4096-sample block into the 240 smoothed display values (dB), updated in place.
    void computeSpectrum (const float* samples, float* display);
    // The band and total curves from the current settings; unless forced, only on a change.
    void computeEqCurve (bool force);

private:
    // One frame, every 33 ms from the refresh clock.
    void timerCallback();

    juce::Point<float> dotPosition (int dot) const;
    int hitTest (juce::Point<float> p) const;
    juce::Colour dotColour (int dot) const;
    juce::String readout (int dot) const;
    void setParameter (const char* id, float value);
    juce::StringArray dotParameters (int dot) const;

    float xOfFrequency (float hz) const;
    float frequencyOfX (float x) const;
    float yOfGain (float db) const;
    float gainOfY (float y) const;
    float yOfLevel (float db) const;
    juce::Path curvePath (const float* values, bool spectrumScale) const;

    TavorlineProcessor& processor;
    juce::dsp::FFT fft { fftOrder };
    std::array<float, fftSize> window {};
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, fftSize> preSamples {}, postSamples {};
    std::array<float, numPoints> preSpectrum {}, postSpectrum {};
    std::array<float, numPoints> frequencies {};
    std::array<float, numPoints> totalCurve {};
    std::array<std::array<float, numPoints>, numBands> bandCurves {};
    std::array<float, numPoints> rawSpectrum {}; // scratch of computeSpectrum
    tl::ToneTargets cachedTargets;
    tl::Settings cachedSettings;
    bool curveValid = false, frozen = false, showInput = true, hasSignal = false;
    juce::Rectangle<float> plotArea;
    juce::TextButton inputButton { "Input" }, freezeButton { "Freeze" };
    int hoverIndex = -1, dragIndex = -1;
    juce::Point<float> dragOffset, dragStart;

    // Started at the end of the constructor; the last member, so the frames stop first.
    std::optional<RefreshClock> refreshClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneAnalyzer)
};

} // namespace tl::ui
