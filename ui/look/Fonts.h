#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tl::ui
{
// The three typefaces compiled into the program; a member is null when its resource is missing.
struct EmbeddedFonts
{
    juce::Typeface::Ptr regular;  // Inter Regular
    juce::Typeface::Ptr semibold; // Inter SemiBold
    juce::Typeface::Ptr display;  // Space Grotesk Bold
};

// Built on the first call and shared by every editor of the process until releaseEmbeddedFonts.
const EmbeddedFonts& embeddedFonts();

// Drops the record's typefaces (each goes with its last user); the next embeddedFonts builds them
// again. Called when the last editor closes, so that no typeface, with the glyphs it has cached,
// outlives JUCE's leak counters when a host unloads the plug-in.
void releaseEmbeddedFonts();

// The typeface of an embedded file ("Inter-Regular.ttf", ...), or null for any other name.
juce::Typeface::Ptr loadEmbeddedTypeface (const char* fileName);

// Text font: Inter SemiBold or Regular at the given height (font height units, not points).
juce::Font uiFont (float height, bool semibold);

// Heading font: Space Grotesk Bold.
juce::Font displayFont (float height);

// The width of a text's glyph run in a font (JUCE 7 has no GlyphArrangement::getStringWidth).
float textWidth (const juce::Font& font, const juce::String& text);

// The one place fonts are made from a typeface, so every view measures and draws alike. Heights are
// font height units as Windows counts them (OS/2 ascent plus descent) on every platform, so text has
// one size on Linux and Windows; under FreeType the font's own getHeight() is therefore larger than
// the height asked for (Inter by about 18 %). Lay text out by the asked height.
juce::Font fontFromTypeface (const juce::Typeface::Ptr& typeface, float height, bool boldFallback);
} // namespace tl::ui
