#pragma once

#include "MeterFrame.h"
#include "../engine/Settings.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TavorlineProcessor;

namespace tl::ui
{

// One module's detail page below the cards (0 Dynamics, 1 Tone, 2 Space, 3 Finish).
// Still empty: the page's controls and live picture are not built yet.
class DetailPanel : public juce::Component
{
public:
    DetailPanel (TavorlineProcessor& processor, int type);
    ~DetailPanel() override;

    // Called by the main view on every refresh tick, shown or not.
    void update (const tl::Settings& settings, const MeterFrame& frame);

private:
    TavorlineProcessor& processor;
    int type;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPanel)
};

} // namespace tl::ui
