#pragma once

#include "ModuleGraph.h"

#include <array>

namespace tl::ui
{

// The Finish page's picture: a stereo fan for the width and the doubler, and the output level
// history with the limiter's reduction and its ceiling.
class FinishGraph : public ModuleGraph
{
public:
    FinishGraph();
    ~FinishGraph() override;

    void paint (juce::Graphics& g) override;
    void update (const tl::Settings& newSettings, const MeterFrame& frame) override;

private:
    std::array<float, historySize> outputHistory {};
    std::array<float, historySize> limiterHistory {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FinishGraph)
};

} // namespace tl::ui
