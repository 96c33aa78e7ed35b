/*
 * Maps a module index to its name, parameter prefix, colour and Character names, and adds two
 * small drawing helpers. All the tables must keep the same module order, because callers use one
 * index for every one of them.
 */
#include "ModuleTables.h"

#include "../engine/ParamTable.h"
#include "look/Palette.h"
#include "look/Fonts.h"

#include <array>

namespace tl::ui
{

const char* const moduleNames[4] = { "Dynamics", "Tone", "Space", "Finish" };
const char* const modulePrefixes[4] = { "dyn_", "tone_", "spc_", "fin_" };

juce::Colour moduleColour (int module)
{
    switch (module)
    {
        case 1:  return Palette::amber;
        case 2:  return Palette::violet;
        case 3:  return Palette::pink;
        default: return Palette::accent;
    }
}

juce::String moduleParamId (int module, const char* suffix)
{
    // The index is used unchecked here, unlike in the colour and Character lookups, so it must be
    // 0 to 3.
    return juce::String (modulePrefixes[module]) + suffix;
}

const juce::StringArray& characterNames (int module)
{
    static const std::array<juce::StringArray, 4> names {
        characterChoices (dynamicsCharacterNames),
        characterChoices (toneCharacterNames),
        characterChoices (spaceCharacterNames),
        characterChoices (finishCharacterNames),
    };
    // Out-of-range indices go to the nearest module: -1 gives Dynamics, 7 gives Finish. The
    // returned reference stays usable because the table is static.
    return names[(size_t) juce::jlimit (0, 3, module)];
}

void drawPanel (juce::Graphics& g, juce::Rectangle<int> r, float cornerSize)
{
    const auto area = r.toFloat();
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (area, cornerSize);

    g.setColour (Palette::cardOutline);
    // The half-pixel inset keeps the 1 px outline inside the filled area.
    g.drawRoundedRectangle (area.reduced (0.5f), cornerSize, 1.0f); // reduced() stops at zero size
}

void drawGroupHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
    g.setFont (uiFont (11.0f, true));
    g.setColour (Palette::muted);
    g.drawText (text, area.toFloat(), justification, true);
}

} // namespace tl::ui
