/*
 * Binds a text button to a parameter through an attachment; with an unknown id it still toggles,
 * but changes no parameter.
 */
#include "ui/look/ParamToggle.h"

#include "ui/look/Accent.h"

namespace tl::ui
{
ParamToggle::ParamToggle (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramId,
                          const juce::String& buttonText, juce::Colour accent, const juce::String& tooltip)
    : juce::TextButton (buttonText)
{
    auto* param = apvts.getParameter (paramId);
    if (param != nullptr)
        attachment = std::make_unique<juce::ButtonParameterAttachment> (*param, *this, apvts.undoManager);
    // Without this a click would leave unchanged the toggle state that the attachment reads.
    setClickingTogglesState (true);
    setAccent (*this, accent);
    setTooltip (tooltip.isNotEmpty() || param == nullptr ? tooltip : param->getName (64));
}

ParamToggle::~ParamToggle()
{
    attachment.reset();
}
} // namespace tl::ui
