#pragma once

namespace tl::ui
{

// What one refresh tick read from the processor's meters, handed to every detail page. Levels
// in dB with a floor of -100; reductions in dB as positive numbers.
struct MeterFrame
{
    float inputPeakDb = -100.0f;
    float outputPeakDb = -100.0f;
    float compReductionDb = 0.0f;
    float deEssReductionDb = 0.0f;
    float gateOpen = 1.0f;
    float reverbWetDb = -100.0f;
    float delayWetDb = -100.0f;
    float duckDb = 0.0f;
    float limiterReductionDb = 0.0f;
    float bpm = 120.0f;
};

} // namespace tl::ui
