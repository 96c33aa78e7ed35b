/*
 * Supplies the default colours, the fonts and the drawing for the editor's widgets. The
 * constructor fills the colour table once; after that JUCE calls the draw and font methods
 * whenever a component paints or lays itself out. Each drawing method works from the component's
 * current state and size, and those for buttons, combo boxes and sliders take the accent from
 * getAccent, with a palette colour as fallback. Nothing is kept between calls, so one instance can
 * serve many components.
 */
#include "ui/look/TavorLook.h"

#include "ui/look/Accent.h"
#include "ui/look/Fonts.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace tl::ui
{
TavorLook::TavorLook()
{
    // With the resource missing, JUCE's own sans serif stays in use.
    if (const auto& regular = embeddedFonts().regular; regular != nullptr)
        setDefaultSansSerifTypeface (regular);

    // These are defaults: a colour set on a component itself wins, as Knob does for its labels.
    const std::pair<int, juce::Colour> table[] = {
        { juce::ResizableWindow::backgroundColourId, Palette::window },
        { juce::Label::textColourId, Palette::muted },
        { juce::Label::textWhenEditingColourId, Palette::text },
        { juce::Label::backgroundWhenEditingColourId, Palette::control },
        { juce::Label::outlineWhenEditingColourId, Palette::outline },
        { juce::TextEditor::backgroundColourId, Palette::control },
        { juce::TextEditor::textColourId, Palette::text },
        { juce::TextEditor::outlineColourId, Palette::outline },
        { juce::TextEditor::focusedOutlineColourId, Palette::accent },
        { juce::TextEditor::highlightColourId, Palette::accent.withAlpha ((juce::uint8) 0x4c) },
        { juce::CaretComponent::caretColourId, Palette::accent },
        { juce::ComboBox::backgroundColourId, Palette::control },
        { juce::ComboBox::outlineColourId, Palette::outline },
        { juce::ComboBox::textColourId, Palette::text },
        { juce::ComboBox::arrowColourId, Palette::muted },
        { juce::PopupMenu::backgroundColourId, Palette::popup },
        { juce::PopupMenu::textColourId, Palette::text },
        { juce::PopupMenu::highlightedBackgroundColourId, Palette::accent.withAlpha ((juce::uint8) 0x2e) },
        { juce::PopupMenu::highlightedTextColourId, Palette::text },
        { juce::ListBox::backgroundColourId, juce::Colour (0x00000000) },
        { juce::ScrollBar::thumbColourId, Palette::grid.brighter (0.3f) },
        { juce::AlertWindow::backgroundColourId, Palette::popup },
        { juce::AlertWindow::textColourId, Palette::text },
        { juce::AlertWindow::outlineColourId, Palette::grid },
        { juce::TooltipWindow::backgroundColourId, Palette::popup },
        { juce::TooltipWindow::textColourId, Palette::text },
        { juce::TooltipWindow::outlineColourId, Palette::grid },
        { juce::TextButton::buttonColourId, Palette::control },
        { juce::TextButton::textColourOffId, Palette::textDim },
        { juce::TextButton::textColourOnId, Palette::text },
    };
    for (const auto& [id, colour] : table)
        setColour (id, colour);
}

TavorLook::~TavorLook() = default;

// Ignores the background colour JUCE passes in; the fill comes from the toggle state and the
// accent instead.
void TavorLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                      bool highlighted, bool down)
{
    const auto a = getAccent (button, Palette::textDim);
    const auto h = (float) juce::jmax (button.getHeight() - 1, 0);
    const auto w = (float) juce::jmax (button.getWidth() - 1, 0);
    // Low buttons get fully round ends: at 13 pixels high h is 12 and the corner 6. From 17 pixels
    // on it stays 8.
    const auto corner = juce::jmin (h * 0.5f, 8.0f);
    const auto on = button.getToggleState();

    auto fill = on ? a.withAlpha ((juce::uint8) 0x24) : Palette::control;
    // Pressed is tested before highlighted because a pressed button is usually under the mouse as
    // well.
    if (down)
        fill = fill.brighter (0.12f);
    else if (highlighted)
        fill = fill.brighter (0.06f);

    // The half-pixel offset puts the one-pixel outline on whole pixels, so it stays sharp; w and h
    // are one less than the button to match.
    const juce::Rectangle<float> r (0.5f, 0.5f, w, h);
    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);

    g.setColour (on ? a.withAlpha ((juce::uint8) 0xe6)
                    : highlighted ? Palette::outline.brighter (0.3f) : Palette::outline);
    g.drawRoundedRectangle (r, corner, 1.0f);
}

juce::Font TavorLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Half the button's height, up to 13: a 20 pixel button gets 10, and from 26 pixels on the
    // size no longer grows.
    return uiFont (juce::jmin ((float) buttonHeight * 0.5f, 13.0f), true);
}

void TavorLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto a = getAccent (button, Palette::textDim);
    g.setFont (getTextButtonFont (button, button.getHeight()));

    // Disabled comes first, so a button that is on but disabled loses its accent too.
    if (! button.isEnabled())
        g.setColour (Palette::muted.withAlpha ((juce::uint8) 0x66));
    else if (button.getToggleState())
        g.setColour (a);
    else
        g.setColour (Palette::textDim);

    // One line, squeezed to no less than 80 % of its width before it is cut short.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (6, 0),
                      juce::Justification::centred, 1, 0.8f);
}

juce::Font TavorLook::getPopupMenuFont()
{
    return uiFont (14.0f, false);
}

// The button rectangle JUCE passes is unused: the arrow sits at a fixed distance from the right
// edge, in a box 100 wide from x 82 to 90 with its tip at 86.
void TavorLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                              juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (width - 1, 0),
                                    (float) juce::jmax (height - 1, 0));
    g.setColour (Palette::control);
    g.fillRoundedRectangle (r, 8.0f);

    // The false argument means that focus inside a child component does not count.
    g.setColour (box.hasKeyboardFocus (false) ? getAccent (box, Palette::accent) : Palette::outline);
    g.drawRoundedRectangle (r, 8.0f, 1.0f);

    const auto w = (float) width;
    const auto midY = (float) height / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (w - 18.0f, midY - 2.0f, w - 10.0f, midY - 2.0f, w - 14.0f, midY + 3.0f);
    g.setColour (Palette::muted);
    g.fillPath (arrow);
}

juce::Font TavorLook::getComboBoxFont (juce::ComboBox&)
{
    return uiFont (12.5f, true);
}

juce::Font TavorLook::getLabelFont (juce::Label& label)
{
    // Keeps the font set on each label, such as the sizes Knob chooses.
    return label.getFont();
}

void TavorLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                  float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                  juce::Slider& slider)
{
    // Only the vertical fader has its own drawing; the other styles passed here fall back to
    // JUCE's.
    if (style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                          style, slider);
        return;
    }

    const auto a = getAccent (slider, Palette::accent);
    const auto cx = (float) x + (float) width * 0.5f;
    const auto top = (float) y;
    const auto h = (float) height;

    g.setColour (Palette::grid);
    g.fillRoundedRectangle (cx - 2.5f, top, 5.0f, h, 2.5f);

    // The fill runs from the value 0 to the current value, up or down.
    const auto z = top + h - (float) slider.valueToProportionOfLength (0.0) * h;
    g.setColour (a);
    // jmin and abs give a valid rectangle whether the value lies above or below zero.
    g.fillRoundedRectangle (cx - 2.5f, juce::jmin (z, sliderPos), 5.0f, std::abs (z - sliderPos), 2.5f);

    // The zero mark, cut to a whole pixel so that it stays sharp, and drawn after the fill so that
    // it shows on top.
    g.setColour (Palette::muted.withAlpha ((juce::uint8) 0x80));
    g.fillRect (cx - 9.0f, (float) (int) z, 18.0f, 1.0f);

    // The thumb comes last to cover track, fill and mark; it is centred on sliderPos, with an
    // accent dash in its middle.
    g.setColour (Palette::text);
    g.fillRoundedRectangle (cx - 11.0f, sliderPos - 5.0f, 22.0f, 10.0f, 5.0f);
    g.setColour (a);
    g.fillRoundedRectangle (cx - 4.0f, sliderPos - 1.5f, 8.0f, 3.0f, 1.5f);
}

void TavorLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                  float startAngle, float endAngle, juce::Slider& slider)
{
    const auto a = getAccent (slider, Palette::accent);
    const auto w4 = (float) juce::jmax (width - 4, 0);
    const auto h4 = (float) juce::jmax (height - 4, 0);
    const auto radius = juce::jmin (w4, h4) * 0.5f;
    const auto cx = (float) x + 2.0f + w4 * 0.5f;
    const auto cy = (float) y + 2.0f + h4 * 0.5f;

    // Goes by the drawn size, not by Knob's style: a square slider counts as big above 84 pixels,
    // after the margin of 2 on each side.
    const auto big = radius > 40.0f;
    const auto tw = big ? 7.0f : 4.0f;
    // The path is the stroke's centre line, so it is pulled in from the radius to keep the
    // stroke's outer half within it.
    const auto r = radius - tw;
    const auto theta = startAngle + pos * (endAngle - startAngle);
    const juce::PathStrokeType arcStroke (tw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (Palette::grid);
    g.strokePath (track, arcStroke);

    // Bipolar ranges grow from the middle.
    const auto bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    // For -12 to 12 at pos 0.75, theta is 2.375 pi and origin 2 pi, so the arc covers 67.5 degrees
    // to the right of the top.
    const auto origin = bipolar ? (startAngle + endAngle) * 0.5f : startAngle;

    // At the origin there is no arc to show, and only the track is seen.
    if (std::abs (theta - origin) > 0.001f)
    {
        juce::Path value;
        // Ordering the two angles lets one call serve values on both sides of the origin.
        value.addCentredArc (cx, cy, r, r, 0.0f, juce::jmin (theta, origin), juce::jmax (theta, origin), true);
        const auto c = slider.isEnabled() ? a : Palette::muted;
        if (big)
        {
            // A wide, faint halo, drawn first so that the solid arc lies over it.
            g.setColour (c.withAlpha ((juce::uint8) 0x2e));
            g.strokePath (value, juce::PathStrokeType (tw * 2.6f, juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
        }
        g.setColour (c);
        g.strokePath (value, arcStroke);
    }

    // Radius of the knob's body inside the arc: a 44 pixel knob has radius 20, r 16 and r2 10.4.
    // At 23 pixels or less r2 is not positive, so body and pointer are left out.
    const auto r2 = r - (big ? 1.6f : 1.4f) * tw;
    if (r2 > 0.0f)
    {
        const auto body = juce::Rectangle<float> (r2 * 2.0f, r2 * 2.0f).withCentre ({ cx, cy });
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff232833), cx, cy - r2,
                                                 juce::Colour (0xff14171d), cx, cy + r2, false));
        g.fillEllipse (body);
        g.setColour (Palette::grid.brighter (0.15f));
        g.drawEllipse (body, 1.0f);

        // The point at distance d from the centre in direction theta. The cosine is subtracted
        // because y grows downwards, so theta 2 pi gives (cx, cy - d).
        const auto along = [&] (float d) {
            return juce::Point<float> (cx + std::sin (theta) * d, cy - std::cos (theta) * d);
        };
        g.setColour (Palette::text);
        g.drawLine (juce::Line<float> (along ((big ? 0.62f : 0.35f) * r2), along (0.86f * r2)),
                    big ? 3.0f : 2.0f);
    }
}

void TavorLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (Palette::popup);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
    g.setColour (Palette::grid);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 6.0f, 1.0f);

    g.setFont (uiFont (13.0f, false));
    g.setColour (Palette::text);
    // The text keeps 8 pixels clear at the sides and 4 above and below, and may wrap to four
    // lines.
    g.drawFittedText (text, juce::Rectangle<int> (8, 4, width - 16, height - 8),
                      juce::Justification::centredLeft, 4);
}
} // namespace tl::ui
