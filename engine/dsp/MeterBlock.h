#pragma once

#include <atomic>

namespace tl
{

// Readings the audio thread publishes after every host block. Max-hold fields keep the largest
// value since the editor last took them with takePeak().
struct MeterBlock
{
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> inputRms { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<float> outputRms { 0.0f };
    std::atomic<float> outputLufsShort { -70.0f };
    std::atomic<float> autoLevelGainDb { 0.0f };
    std::atomic<float> gateOpen { 1.0f };
    std::atomic<float> compGainReductionDb { 0.0f };
    std::atomic<float> deEssGainReductionDb { 0.0f };
    std::atomic<float> deEssFocusHz { 6500.0f };
    std::atomic<float> spaceWetPeak1 { 0.0f };
    std::atomic<float> spaceWetPeak2 { 0.0f };
    std::atomic<float> spaceDuckDb { 0.0f };
    std::atomic<float> limiterGainReductionDb { 0.0f };
    std::atomic<float> levelMatchGainDb { 0.0f };
    std::atomic<float> hostBpm { 120.0f };

    // Raises a max-hold field without losing a value the reader takes in between.
    static void storeMax (std::atomic<float>& field, float value) noexcept
    {
        float seen = field.load (std::memory_order_relaxed);
        while (value > seen && ! field.compare_exchange_weak (seen, value, std::memory_order_release, std::memory_order_relaxed))
        {
        }
    }

    static float takePeak (std::atomic<float>& field) noexcept { return field.exchange (0.0f); }
};

} // namespace tl
