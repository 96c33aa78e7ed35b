#pragma once

namespace tl
{

// Placeholder loudness meter: reads silence until the real one lands.
struct LoudnessMeter
{
    double blockPowers[30] = {};

    void prepare (double) {}
    void process (const float*, const float*, int) noexcept {}
    void reset() noexcept {}
};

} // namespace tl
