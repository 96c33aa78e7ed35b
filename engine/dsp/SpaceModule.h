#pragma once

#include "../Settings.h"

namespace tl
{

// Placeholder: passes audio through until the real module lands.
struct SpaceModule
{
    float reverbPeak = 0.0f, delayPeak = 0.0f, duckDb = 0.0f;
    double sampleRate = 48000.0;
    double tempoBpm = 120.0;

    void prepare (double fs) { sampleRate = fs; }
    void update (const Settings&) {}
    void process (float*, float*, int) noexcept {}
    void reset() noexcept {}
};

} // namespace tl
