/*
 * Sets the drag sensitivity anew at each press, so a Shift drag does not affect the next one.
 */
#include "ui/look/TavorSlider.h"

namespace tl::ui
{
void TavorSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown() && onAltClick)
    {
        onAltClick();
        return;
    }

    // Pixels of travel for the full range, so the larger number is finer.
    setMouseDragSensitivity (e.mods.isShiftDown() ? 1200 : 250);
    juce::Slider::mouseDown (e);
}
} // namespace tl::ui
