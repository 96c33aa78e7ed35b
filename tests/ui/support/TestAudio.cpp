/*
 * Builds test signals as functions of time and feeds them to a processor in fixed blocks, the same
 * sample in both channels. One clock runs on through all calls, so a signal stays continuous from
 * one call to the next.
 */
#include "TestAudio.h"

#include <cmath>
#include <random>

namespace tl::test
{

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
double playedSeconds = 0.0;
} // namespace

Signal sine (float hz, float amplitude)
{
    return [=] (double t) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * t); };
}

Signal vocalLike (float amplitude)
{
    // The noise generator and filter memory sit behind shared pointers because the lambda can't
    // change its captured copies. Copies of one signal thus share their state, while the fixed
    // seed gives each new signal the same noise.
    auto rng = std::make_shared<std::mt19937> (11);
    auto breath = std::make_shared<float> (0.0f);
    return [=] (double t)
    {
        // Vibrato of 5.5 Hz, +-1.5 %: the phase is the integral of the frequency.
        const double f0 = 220.0;
        // Differentiated, this gives 220 * (1 + 0.015 * sin), a pitch swinging between 216.7 and
        // 223.3 Hz.
        const double phase = juce::MathConstants<double>::twoPi * (f0 * t - f0 * 0.015 / (juce::MathConstants<double>::twoPi * 5.5)
                                                                                   * std::cos (juce::MathConstants<double>::twoPi * 5.5 * t));
        double v = 0.0;
        for (int k = 1; k <= 40; ++k)
        {
            const double hz = f0 * k;
            if (hz > 20000.0)
                break;
            // Formants of an "ah" near 700, 1200 and 2600 Hz over a falling source.
            const auto formant = [hz] (double centre, double width, double gain)
            { return gain / (1.0 + std::pow ((hz - centre) / width, 2.0)); };
            // The third harmonic (660 Hz) gets about 0.39 here, the eighth (1760 Hz) about 0.04.
            const double level = (1.0 / k) * (0.2 + formant (700.0, 130.0, 1.0) + formant (1200.0, 150.0, 0.6) + formant (2600.0, 250.0, 0.35));
            v += level * std::sin (phase * k);
        }
        // Breath: white noise through a first-order high-pass near 4 kHz.
        const float white = std::uniform_real_distribution<float> (-1.0f, 1.0f) (*rng);
        const float highPassed = white - *breath;
        *breath += 0.4f * highPassed;
        return amplitude * (float) (0.35 * v) + amplitude * 0.04f * highPassed;
    };
}

void play (TavorlineProcessor& processor, const Signal& signal, double seconds)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Rounds up to whole blocks: 0.01 s is 480 samples but plays 512.
    const int blocks = (int) std::ceil (seconds * sampleRate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float v = signal (playedSeconds);
            playedSeconds += 1.0 / sampleRate;
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        processor.processBlock (buffer, midi);
    }
}

} // namespace tl::test
