#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tl::ui
{
// A slider whose Alt-click runs onAltClick instead of starting a drag, and which moves five times
// finer while Shift is held at the start of a drag.
class TavorSlider : public juce::Slider
{
public:
    std::function<void()> onAltClick;

    void mouseDown (const juce::MouseEvent& e) override;

private:
    JUCE_LEAK_DETECTOR (TavorSlider)
};
} // namespace tl::ui
