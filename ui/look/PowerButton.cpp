/*
 * Binds a round toggle button to a parameter and paints it from its toggle state and accent. With
 * an unknown parameter id there is no attachment, and the button toggles only itself.
 */
#include "ui/look/PowerButton.h"

#include "ui/look/Accent.h"
#include "ui/look/Palette.h"

namespace tl::ui
{
PowerButton::PowerButton (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramId,
                          juce::Colour accent)
    : juce::Button (paramId)
{
    if (auto* param = apvts.getParameter (paramId))
        attachment = std::make_unique<juce::ButtonParameterAttachment> (*param, *this, apvts.undoManager);
    setClickingTogglesState (true);
    setAccent (*this, accent);
    setTooltip ("Turn this module on or off");
}

PowerButton::~PowerButton()
{
    attachment.reset();
}

void PowerButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto a = getAccent (*this, Palette::accent);
    // The circle's box is inset by one pixel on each side, which leaves room for the outline; jmax
    // keeps a tiny button from giving a negative size.
    const auto w = (float) juce::jmax (getWidth() - 2, 0);
    const auto h = (float) juce::jmax (getHeight() - 2, 0);
    const juce::Rectangle<float> r (1.0f, 1.0f, w, h);
    const auto on = getToggleState();

    g.setColour (on ? a.withAlpha ((juce::uint8) 0x29) : Palette::control);
    g.fillEllipse (r);

    g.setColour (on ? a : highlighted ? Palette::textDim : Palette::outline.brighter (0.2f));
    g.drawEllipse (r, 1.0f);

    // The power symbol: a ring open at the top and a stroke through the gap.
    const auto cx = w / 2.0f + 1.0f, cy = h / 2.0f + 1.0f, s = w * 0.24f;
    juce::Path symbol;
    // Angles run clockwise from twelve o'clock: 35 to 325 degrees, which leaves a gap of 70
    // degrees centred on the stroke.
    symbol.addCentredArc (cx, cy, s, s, 0.0f, 0.6108652f, 5.6723199f, true);
    symbol.startNewSubPath (cx, cy - 1.25f * s);
    symbol.lineTo (cx, cy - 0.2f * s);
    g.setColour (on ? a : Palette::muted);
    g.strokePath (symbol, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace tl::ui
