#pragma once

#include "ModuleGraph.h"

#include <array>

namespace tl::ui
{

// The Dynamics page's picture: the static transfer curve with the held input peak on it, and
// the last 150 ticks of compressor and de-esser reduction above a gate strip.
class DynamicsGraph : public ModuleGraph
{
public:
    DynamicsGraph();
    ~DynamicsGraph() override;

    void paint (juce::Graphics& g) override;
    void update (const tl::Settings& newSettings, const MeterFrame& frame) override;

private:
    std::array<float, historySize> compHistory {};
    std::array<float, historySize> deEssHistory {};
    std::array<float, historySize> gateHistory {};
    float heldInputDb = -100.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsGraph)
};

} // namespace tl::ui
