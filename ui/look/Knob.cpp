/*
 * Joins a slider, a title and an editable value text to one parameter. Drags reach the parameter
 * through the attachment, while typed text goes through applyTypedValue, which sets the parameter
 * itself. Either way the parameter calls parameterValueChanged, which queues handleAsyncUpdate to
 * rewrite the value text on the message thread. An unknown parameter id leaves param null: the
 * parts are still built and laid out, but nothing is bound and typed text is ignored.
 */
#include "ui/look/Knob.h"

#include "ui/look/Accent.h"
#include "ui/look/Fonts.h"
#include "ui/look/Palette.h"

namespace tl::ui
{
Knob::Knob (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramId, juce::Colour accent,
            Style styleIn, const juce::String& title, const juce::String& tooltip)
    : param (apvts.getParameter (paramId)), undoManager (apvts.undoManager), style (styleIn)
{
    slider.setSliderStyle (style == Style::fader ? juce::Slider::LinearVertical
                                                 : juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    if (param != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (*param, slider, apvts.undoManager);
    setAccent (slider, accent);

    // 270 degrees with the gap at the bottom.
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi,
                                true);
    // Alt is the modifier for JUCE's single-click reset, but TavorSlider passes Alt-clicks to
    // onAltClick before the base class sees them, so the reset comes from the double-click.
    if (param != nullptr)
        slider.setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
    slider.setScrollWheelEnabled (true);
    slider.setTooltip (tooltip.isNotEmpty() || param == nullptr ? tooltip : param->getName (64));
    slider.onAltClick = [this] { valueLabel.showEditor(); };
    addAndMakeVisible (slider);

    const auto isBig = style == Style::big;
    titleLabel.setText (title.isNotEmpty() || param == nullptr ? title : param->getName (32),
                        juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (isBig ? uiFont (13.0f, true) : uiFont (11.5f, true));
    titleLabel.setColour (juce::Label::textColourId, isBig ? Palette::text : Palette::muted);
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);

    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setFont (isBig ? displayFont (20.0f) : uiFont (11.5f, false));
    valueLabel.setColour (juce::Label::textColourId, isBig ? Palette::text : Palette::textDim);
    valueLabel.setEditable (true, true);
    valueLabel.onTextChange = [this] { applyTypedValue(); };
    // Catches up with changes that handleAsyncUpdate skipped while the editor was open, even if
    // the text was left as it was.
    valueLabel.onEditorHide = [this] { triggerAsyncUpdate(); }; // after the typed text is applied
    // Added after the slider, so in the big style it lies on top and takes the clicks in the
    // knob's middle.
    addAndMakeVisible (valueLabel);

    if (param != nullptr)
    {
        param->addListener (this);
        valueLabel.setText (param->getCurrentValueAsText(), juce::dontSendNotification);
    }
}

Knob::~Knob()
{
    // The listener goes first, so no later change can queue an update after the cancel.
    if (param != nullptr)
        param->removeListener (this);
    cancelPendingUpdate();
    attachment.reset();
}

void Knob::applyTypedValue()
{
    if (param == nullptr)
        return;

    // Its own undo step, as a drag of the knob would be.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    param->beginChangeGesture();
    // The value is normalised, 0 to 1, as setValue expects. setValue alone tells no listener; the
    // call after it is what moves the slider and informs the host.
    const auto v = param->getValueForText (valueLabel.getText());
    param->setValue (v);
    param->sendValueChangedMessageToListeners (v);
    param->endChangeGesture();

    // Show the parameter's own text for the value it took (clamped, snapped, with unit).
    handleAsyncUpdate();
}

void Knob::parameterValueChanged (int, float)
{
    // A change may arrive on the audio thread, where a label must not be touched.
    triggerAsyncUpdate();
}

void Knob::handleAsyncUpdate()
{
    // Setting a label's text closes its editor: a change arriving while the user types (automation,
    // the host) waits until the editor closes.
    if (param != nullptr && ! valueLabel.isBeingEdited())
        valueLabel.setText (param->getCurrentValueAsText(), juce::dontSendNotification);
}

void Knob::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (style == Style::big)
    {
        // At 120 x 138 the title takes the lowest 18, the knob is 120 square, and the value text
        // is 60 x 26 at (30, 47).
        const auto titleH = juce::jmin (h, 18);
        titleLabel.setBounds (0, h - titleH, w, titleH);
        const auto rest = h - titleH;
        const auto size = juce::jmin (rest, w);
        slider.setBounds ((w - size) / 2, (rest - size) / 2, size, size);
        valueLabel.setBounds (slider.getX() + (size - size / 2) / 2, slider.getY() + (size - 26) / 2, size / 2, 26);
        return;
    }

    // At 60 x 80 title and value take 16 each, b is 48, and a compact knob is 48 square at (6,
    // 16). The jmin calls keep heights from going negative in a low component.
    const auto titleH = juce::jmin (h, 16);
    titleLabel.setBounds (0, 0, w, titleH);
    const auto valueH = juce::jmin (h - titleH, 16);
    valueLabel.setBounds (0, h - valueH, w, valueH);
    const auto b = h - titleH - valueH;
    const auto size = juce::jmin (b, w);

    if (style == Style::compact)
        slider.setBounds ((w - size) / 2, titleH + (b - size) / 2, size, size);
    else
        slider.setBounds (0, titleH + 4, juce::jmax (w, 0), juce::jmax (b - 8, 0));
}
} // namespace tl::ui
