#include "ModuleCard.h"

#include "ModuleTables.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/Accent.h"
#include "../engine/TavorlineProcessor.h"

namespace tl::ui
{

namespace
{
const char* const amountTooltips[4] = {
    "How hard the compressor works",
    "How strongly the Character's curve is applied (50 % = as voiced)",
    "Send to the reverb and delay (scales both)",
    "How much of the Character's effect",
};

struct KnobRow
{
    const char* suffix;
    const char* title;
};

// The suffix completes a parameter id, so each row must stay at its own module's position: row 2
// with "rvb_mix" becomes "spc_rvb_mix".
const KnobRow secondKnobs[4] = { { "color", "Color" }, { "warmth", "Warmth" }, { "rvb_mix", "Reverb" }, { "double", "Doubler" } };
const KnobRow thirdKnobs[4] = { { "deess", "De-ess" }, { "air", "Air" }, { "dly_mix", "Delay" }, { "width", "Width" } };

// The id must exist, because the result is a reference. The assertion reports a wrong suffix in
// debug builds only.
juce::RangedAudioParameter& parameter (TavorlineProcessor& processor, int module, const char* suffix)
{
    auto* p = processor.apvts.getParameter (moduleParamId (module, suffix));
    jassert (p != nullptr);
    return *p;
}

// The status line: its dot (16, 46, 7 x 7) and its text (30, 40, to 16 from the right edge), with a
// margin for the dot's edge and the glyphs. It lies between the title row's buttons and the knob,
// so a status change repaints neither.
juce::Rectangle<int> statusLineArea (int width)
{
    return { 12, 38, juce::jmax (0, width - 24), 22 };
}
} // namespace

// Members are initialised in the order the header declares them, so colour must stay declared
// ahead of the controls that are built from it.
ModuleCard::ModuleCard (TavorlineProcessor& p, int moduleIndex, std::function<void (int)> onEdit)
    : processor (p),
      index (moduleIndex),
      colour (moduleColour (moduleIndex)),
      power (p.apvts, moduleParamId (moduleIndex, "on"), colour),
      amountKnob (p.apvts, moduleParamId (moduleIndex, "macro"), colour, Knob::Style::big, "Amount", amountTooltips[moduleIndex]),
      secondKnob (p.apvts, moduleParamId (moduleIndex, secondKnobs[moduleIndex].suffix), colour, Knob::Style::compact, secondKnobs[moduleIndex].title, {}),
      thirdKnob (p.apvts, moduleParamId (moduleIndex, thirdKnobs[moduleIndex].suffix), colour, Knob::Style::compact, thirdKnobs[moduleIndex].title, {}),
      characterChips (parameter (p, moduleIndex, "char"), characterNames (moduleIndex), colour, 3),
      powerWatch (parameter (p, moduleIndex, "on"), [this] (float) { repaint(); }),
      characterWatch (parameter (p, moduleIndex, "char"), [this] (float) { repaint (characterNameArea()); })
{
    power.setTooltip ("Turn this module on or off");

    for (auto* child : std::initializer_list<juce::Component*> { &power, &solo, &edit, &prevCharacter, &nextCharacter,
                                                                  &amountKnob, &secondKnob, &thirdKnob, &characterChips })
        addAndMakeVisible (child);

    const juce::String name (moduleNames[index]);

    setAccent (solo, colour);
    solo.setClickingTogglesState (true);
    solo.setTooltip ("Solo: hear only what " + name + " adds or removes");
    // The button has already flipped when this runs. The processor holds one selection, so soloing
    // a second module replaces the first, and the main view's next tick clears the other card's
    // button.
    solo.onClick = [this] { processor.listenModule.exchange (solo.getToggleState() ? index : -1); };

    edit.setTooltip ("Show all " + name + " controls below");
    // Passes the module index plus one, so the receiver gets 1 to 4.
    edit.onClick = [this, onEdit] { if (onEdit) onEdit (index + 1); };

    prevCharacter.setButtonText (juce::String::fromUTF8 ("\xe2\x80\xb9"));
    prevCharacter.setTooltip ("Previous Character");
    prevCharacter.onClick = [this] { stepCharacter (-1); };
    nextCharacter.setButtonText (juce::String::fromUTF8 ("\xe2\x80\xba"));
    nextCharacter.setTooltip ("Next Character");
    nextCharacter.onClick = [this] { stepCharacter (+1); };
}

ModuleCard::~ModuleCard() = default;

void ModuleCard::setStatus (const juce::String& text, float level)
{
    if (text == statusText && std::abs (level - statusLevel) < 0.02f)
        return;
    statusText = text;
    statusLevel = level;
    repaint (statusLineArea (getWidth()));
}

void ModuleCard::stepCharacter (int delta)
{
    auto& p = parameter (processor, index, "char");
    const auto& range = p.getNormalisableRange();
    // Turns the normalised 0 to 1 value back into a legal Character index before stepping.
    const float current = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p.getValue())));
    // Adding 5 keeps the left side from going negative: 0 stepped by -1 gives 4, and 4 stepped by
    // +1 gives 10 % 5 = 0. The 5 has to match the number of Character names.
    const int next = ((int) std::lround (current) + delta + 5) % 5;
    const float v = range.convertTo0to1 (range.snapToLegalValue ((float) next));

    // setValue alone tells no listener, so the message is sent separately, and the gesture calls
    // let the host treat the step as one edit.
    p.beginChangeGesture();
    p.setValue (v);
    p.sendValueChangedMessageToListeners (v);
    p.endChangeGesture();
}

juce::Rectangle<int> ModuleCard::characterNameArea() const
{
    // Derived from the buttons' current bounds, so the name follows whatever resized() sets.
    const auto left = prevCharacter.getRight();
    return { left, prevCharacter.getY(), nextCharacter.getX() - left, prevCharacter.getHeight() };
}

void ModuleCard::resized()
{
    const int w = getWidth();
    power.setBounds (14, 12, 24, 24);
    edit.setBounds (w - 58, 12, 44, 24);
    solo.setBounds (edit.getX() - 32, 12, 26, 24);
    amountKnob.setBounds ((w - 140) / 2, 62, 140, 138);
    prevCharacter.setBounds (14, 206, 26, 22);
    nextCharacter.setBounds (w - 40, 206, 26, 22);
    characterChips.setBounds (14, 234, w - 28, 50);
    // The two small knobs sit on either side of the centre with 8 px between them: one ends at w /
    // 2 - 4, the other starts at w / 2 + 4.
    secondKnob.setBounds (w / 2 - 88, 290, 84, 68);
    thirdKnob.setBounds (w / 2 + 4, 290, 84, 68);
}

void ModuleCard::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const bool on = power.getToggleState();

    // A status change repaints only the status line, which lies inside the panel's flat interior:
    // there the panel is its plain colour, with no rounded outline to build and stroke.
    if (juce::Rectangle<int> (2, 16, w - 4, h - 32).contains (g.getClipBounds()))
        g.fillAll (Palette::panel);
    else
        drawPanel (g, { 0, 0, w, h }, 16.0f);

    juce::ColourGradient edge (colour.withAlpha ((juce::uint8) 0), 20.0f, 0.0f, colour.withAlpha ((juce::uint8) 0), (float) (w - 20), 0.0f, false);
    edge.addColour (0.5, colour.withAlpha ((juce::uint8) 0xcc));
    g.setGradientFill (edge);
    g.fillRect (20, 0, w - 40, 2);

    g.setColour (on ? colour : Palette::muted);
    g.setFont (displayFont (16.0f));
    g.drawText (moduleNames[index], juce::Rectangle<int> (power.getRight() + 10, power.getY() - 2, 110, 28), juce::Justification::centredLeft, true);

    if (on)
    {
        const float alpha = juce::jlimit (0.0f, 1.0f, statusLevel) * 0.75f + 0.25f;
        g.setColour (colour.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f)));
    }
    else
    {
        g.setColour (Palette::muted.withAlpha ((juce::uint8) 0x4c));
    }
    g.fillEllipse (16.0f, 46.0f, 7.0f, 7.0f);

    g.setFont (uiFont (12.0f, false));
    g.setColour (on ? Palette::textDim : Palette::muted);
    g.drawText (on ? statusText : juce::String ("Off"), juce::Rectangle<int> (30, 40, w - 46, 18), juce::Justification::centredLeft, true);

    const auto& names = characterNames (index);
    g.setFont (uiFont (14.0f, true));
    g.setColour (on ? Palette::text : Palette::muted);
    g.drawText (names[characterChips.getSelected()], characterNameArea(), juce::Justification::centred, true);
}

} // namespace tl::ui
