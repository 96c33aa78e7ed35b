#pragma once

#include "ModuleGraph.h"

namespace tl::ui
{

// The Space page's picture: what one short sound becomes, the reverb's energy envelope as a
// curve and the delay's repeats as spikes, on a time axis that fits both.
class SpaceGraph : public ModuleGraph
{
public:
    SpaceGraph();
    ~SpaceGraph() override;

    void paint (juce::Graphics& g) override;
    void update (const tl::Settings& newSettings, const MeterFrame& frame) override;

private:
    MeterFrame latestFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceGraph)
};

} // namespace tl::ui
