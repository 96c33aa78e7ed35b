/*
 * Keeps a colour on a component as its ARGB number and reads it back, with the caller's fallback
 * when none was set.
 */
#include "ui/look/Accent.h"

namespace tl::ui
{
namespace
{
const juce::Identifier accentProperty { "accent" };
}

void setAccent (juce::Component& component, juce::Colour colour)
{
    // The 64-bit type keeps opaque colours, whose top bit is set, positive.
    component.getProperties().set (accentProperty, (juce::int64) colour.getARGB());
}

juce::Colour getAccent (const juce::Component& component, juce::Colour fallback)
{
    const auto& value = component.getProperties()[accentProperty];
    if (value.isVoid())
        return fallback;
    return juce::Colour ((juce::uint32) (juce::int64) value);
}
} // namespace tl::ui
