#include "ui/HoverTooltips.h"

namespace tl::ui
{
HoverTooltips::HoverTooltips (juce::Component& o, int delay) : owner (o), delayMs (delay)
{
    owner.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    owner.removeMouseListener (this);
    window.reset();
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)
{
    make();
}

void HoverTooltips::mouseMove (const juce::MouseEvent&)
{
    make();
}

void HoverTooltips::make()
{
    // A child of the component, always on top of its other children.
    if (! window.has_value())
        window.emplace (&owner, delayMs);
}

bool HoverTooltips::mouseIsOver() const
{
    // Where JUCE last saw each mouse: no question to the display.
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (auto* under = source.getComponentUnderMouse(); under != nullptr && (under == &owner || owner.isParentOf (under)))
            return true;
    return false;
}

void HoverTooltips::releaseWhenMouseAway()
{
    if (window.has_value() && ! mouseIsOver())
        window.reset();
}
} // namespace tl::ui
