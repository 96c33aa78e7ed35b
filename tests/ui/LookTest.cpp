#include "UiHarness.h"
#include "TrueTypeCmap.h"

#include "ui/look/Accent.h"
#include "ui/look/Drawing.h"
#include "ui/look/Fonts.h"
#include "ui/look/Palette.h"
#include "ui/look/SharedDefaultLook.h"
#include "ui/look/TavorLook.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace tl::ui;
using namespace tl::test::ui;

namespace
{
struct EmbeddedFile
{
    const char* resource;
    const char* fileName;
};
const EmbeddedFile embeddedFiles[] = { { "InterRegular_ttf", "Inter-Regular.ttf" },
                                       { "InterSemiBold_ttf", "Inter-SemiBold.ttf" },
                                       { "SpaceGroteskBold_ttf", "SpaceGrotesk-Bold.ttf" } };

// Reads the font bytes without going through JUCE's font code, so its numbers are an independent
// reference. The argument is the resource name with an underscore, not the file name. An unknown
// name gives null data and size 0, so callers assert isValid() before they use a metric.
TrueTypeFile fileOf (const char* resource)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resource, size);
    return TrueTypeFile (data, size);
}
} // namespace

TEST (EmbeddedResources, LookupByNameFindsOnlyTheResourceNames)
{
    // Both tables share one order: entry 1 is "InterSemiBold_ttf" in the first and
    // "Inter-SemiBold.ttf" in the second. Adding or reordering fonts shifts these indices.
    EXPECT_STREQ (BinaryData::namedResourceList[0], "InterRegular_ttf");
    EXPECT_STREQ (BinaryData::namedResourceList[1], "InterSemiBold_ttf");
    EXPECT_STREQ (BinaryData::namedResourceList[2], "SpaceGroteskBold_ttf");
    EXPECT_STREQ (BinaryData::originalFilenames[0], "Inter-Regular.ttf");
    EXPECT_STREQ (BinaryData::originalFilenames[1], "Inter-SemiBold.ttf");
    EXPECT_STREQ (BinaryData::originalFilenames[2], "SpaceGrotesk-Bold.ttf");

    for (const auto* name : { "InterRegular_ttf", "InterSemiBold_ttf", "SpaceGroteskBold_ttf" })
    {
        // Starting at -1 makes a lookup that finds the data but never writes its size fail the
        // check below.
        int size = -1;
        const auto* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        // A floor only, so a font can be replaced by one of another size without changing the
        // test.
        EXPECT_GT (size, 10000) << name;
        // A TrueType file (version 1.0), not an OpenType/CFF one.
        EXPECT_EQ (juce::ByteOrder::bigEndianInt (data), 0x00010000u) << name;
    }

    // Near misses: the original file name, the wrong case, an unknown name, an empty string and a
    // null pointer.
    for (const char* name : { "Inter-Regular.ttf", "interregular_ttf", "Missing_ttf", "", (const char*) nullptr })
    {
        // A nonzero start proves that a failed lookup writes 0 itself instead of leaving the
        // caller's old value.
        int size = 1234;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << (name != nullptr ? name : "(null)");
        EXPECT_EQ (size, 0);
    }
}

// The key here is the original file name, the reverse of getNamedResource: "Inter-Regular.ttf"
// loads while "InterRegular_ttf" does not. Case counts, and empty or null names give a null
// typeface.
TEST (EmbeddedResources, TypefacesLoadByExactFileName)
{
    EXPECT_NE (loadEmbeddedTypeface ("Inter-Regular.ttf"), nullptr);
    EXPECT_EQ (loadEmbeddedTypeface ("inter-regular.ttf"), nullptr);
    EXPECT_EQ (loadEmbeddedTypeface ("InterRegular_ttf"), nullptr);
    EXPECT_EQ (loadEmbeddedTypeface (""), nullptr);
    EXPECT_EQ (loadEmbeddedTypeface (nullptr), nullptr);

    const auto& fonts = embeddedFonts();
    // Assertions rather than expectations, because the name checks below dereference these
    // pointers.
    ASSERT_NE (fonts.regular, nullptr);
    ASSERT_NE (fonts.semibold, nullptr);
    ASSERT_NE (fonts.display, nullptr);
    // FreeType names the family, GDI the full name ("Inter Regular").
    EXPECT_TRUE (fonts.regular->getName().startsWith ("Inter")) << fonts.regular->getName();
    EXPECT_TRUE (fonts.semibold->getName().startsWith ("Inter")) << fonts.semibold->getName();
    EXPECT_TRUE (fonts.display->getName().startsWith ("Space Grotesk")) << fonts.display->getName();
    // The same address on a second call means the set isn't rebuilt, which the pointer comparisons
    // in the other tests depend on.
    EXPECT_EQ (&embeddedFonts(), &fonts);
}

// The width JUCE measures must be the one the embedded file's own metrics give (a system font would
// measure otherwise), and the same on every platform: a height counts the face's OS/2 Windows ascent
// plus descent, as GDI does.
TEST (EmbeddedFonts, MeasuredWidthsFollowTheEmbeddedMetrics)
{
    // Pairs a font as the interface creates it with the resource whose metrics it must follow.
    struct Case
    {
        juce::Font font;
        const char* resource;
    };
    const Case cases[] = { { uiFont (20.0f, false), "InterRegular_ttf" },
                           { uiFont (20.0f, true), "InterSemiBold_ttf" },
                           { displayFont (20.0f), "SpaceGroteskBold_ttf" } };
    const juce::String text ("0123456789");

    float widths[3] {};
    for (int i = 0; i < 3; ++i)
    {
        const auto file = fileOf (cases[i].resource);
        ASSERT_TRUE (file.isValid());
        // Summed in the font's design units and scaled to pixels afterwards. With made-up numbers:
        // 12000 units of advance over a Windows ascent plus descent of 2400, at height 20, give
        // 12000 / 2400 * 20 = 100 pixels, and the 0.002 tolerance then allows 0.2 of a pixel.
        double units = 0;
        for (auto c : text)
            units += file.advanceWidth (file.glyphFor ((uint32_t) c));
        const auto expected = units / (file.winAscent() + file.winDescent()) * 20.0;
        widths[i] = textWidth (cases[i].font, text);
        EXPECT_NEAR (widths[i], expected, expected * 0.002) << cases[i].resource;
        // The ascent in pixels: each renderer takes its own ascender, over the same height.
#if JUCE_WINDOWS
        const auto ascender = file.winAscent();
#else
        const auto ascender = file.ascender();
#endif
        EXPECT_NEAR (cases[i].font.getAscent(), ascender * 20.0 / (file.winAscent() + file.winDescent()), 0.05)
            << cases[i].resource;
    }
    // Different widths for the same digits show that neighbouring cases didn't end up with the
    // same face.
    EXPECT_NE (widths[0], widths[1]);
    EXPECT_NE (widths[1], widths[2]);
}

TEST (EmbeddedFonts, FontsHoldTheirTypefacesAndFallBackToTheDefaultSans)
{
    EXPECT_EQ (uiFont (12.0f, true).getTypefacePtr(), embeddedFonts().semibold);
    EXPECT_EQ (uiFont (12.0f, false).getTypefacePtr(), embeddedFonts().regular);
    EXPECT_EQ (displayFont (20.0f).getTypefacePtr(), embeddedFonts().display);

    // Without a typeface the font goes by name, so the bold argument has to survive as a style
    // flag; with an embedded face the weight comes from the chosen file instead.
    const auto fallback = fontFromTypeface (nullptr, 12.0f, true);
    EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE (fallback.isBold());
    EXPECT_FLOAT_EQ (fallback.getHeight(), 12.0f);
    EXPECT_FALSE (fontFromTypeface (nullptr, 12.0f, false).isBold());
}

// Characters the editor writes as text. Those the fonts lack would draw as a .notdef box and must be
// drawn as shapes instead (U+22EF: see drawEllipsisDots).
TEST (EmbeddedFonts, CharacterMapsHoldTheEditorsSymbols)
{
    const auto inter = fileOf ("InterRegular_ttf");
    const auto interBold = fileOf ("InterSemiBold_ttf");
    const auto display = fileOf ("SpaceGroteskBold_ttf");
    ASSERT_TRUE (inter.isValid() && interBold.isValid() && display.isValid());

    // One flag covers both Inter weights, so a symbol may be used in regular and semibold text
    // alike. The stars are in Inter only and must not be written in the display font.
    struct Symbol
    {
        uint32_t character;
        bool inInter, inDisplay;
    };
    // ‹ › · Ø … ★ ☆ × — − ± → ≥ ≤ ° ⋯
    const Symbol symbols[] = { { 0x2039, true, true },  { 0x203a, true, true },  { 0x00b7, true, true },
                               { 0x00d8, true, true },  { 0x2026, true, true },  { 0x2605, true, false },
                               { 0x2606, true, false }, { 0x00d7, true, true },  { 0x2014, true, true },
                               { 0x2212, true, true },  { 0x00b1, true, true },  { 0x2192, true, true },
                               { 0x2265, true, true },  { 0x2264, true, true },  { 0x00b0, true, true },
                               { 0x22ef, false, false }, { 'A', true, true } };
    for (const auto& s : symbols)
    {
        // Compared for equality, so a font that gains a character marked false fails too and the
        // table has to be brought up to date.
        EXPECT_EQ (inter.hasCharacter (s.character), s.inInter) << std::hex << s.character;
        EXPECT_EQ (interBold.hasCharacter (s.character), s.inInter) << std::hex << s.character;
        EXPECT_EQ (display.hasCharacter (s.character), s.inDisplay) << std::hex << s.character;
    }
}

TEST (Accent, PropertyRoundTripsAndFallsBack)
{
    juce::Component c;
    // The second argument is the colour returned while the component has no accent of its own.
    EXPECT_EQ (getAccent (c, Palette::violet), Palette::violet);
    setAccent (c, Palette::pink);
    EXPECT_EQ (getAccent (c, Palette::violet), Palette::pink);
    setAccent (c, Palette::amber);
    EXPECT_EQ (getAccent (c, Palette::violet), Palette::amber);
    // A void value stored under the property's key counts as no accent, so the fallback comes
    // back.
    c.getProperties().set ("accent", juce::var());
    EXPECT_EQ (getAccent (c, Palette::violet), Palette::violet);
}

TEST (SmoothPath, OneAndTwoPoints)
{
    EXPECT_TRUE (smoothPath ({}).isEmpty());

    // A single point gives a start and a zero-length line to the same place, so the path still
    // holds a segment.
    const auto one = smoothPath ({ { 3.0f, 4.0f } });
    juce::Path::Iterator a (one);
    ASSERT_TRUE (a.next());
    EXPECT_EQ (a.elementType, juce::Path::Iterator::startNewSubPath);
    EXPECT_FLOAT_EQ (a.x1, 3.0f);
    ASSERT_TRUE (a.next());
    EXPECT_EQ (a.elementType, juce::Path::Iterator::lineTo);
    EXPECT_FLOAT_EQ (a.x1, 3.0f);
    EXPECT_FLOAT_EQ (a.y1, 4.0f);
    EXPECT_FALSE (a.next());

    // From (0, 0) to (10, 20) the curve runs to the midpoint (5, 10), and a straight line covers
    // the rest, so the path ends exactly on the last point.
    const auto two = smoothPath ({ { 0.0f, 0.0f }, { 10.0f, 20.0f } });
    juce::Path::Iterator b (two);
    ASSERT_TRUE (b.next());
    EXPECT_EQ (b.elementType, juce::Path::Iterator::startNewSubPath);
    ASSERT_TRUE (b.next());
    EXPECT_EQ (b.elementType, juce::Path::Iterator::quadraticTo);
    EXPECT_FLOAT_EQ (b.x1, 0.0f); // control point: the first point
    EXPECT_FLOAT_EQ (b.y1, 0.0f);
    EXPECT_FLOAT_EQ (b.x2, 5.0f); // ends at the midpoint
    EXPECT_FLOAT_EQ (b.y2, 10.0f);
    ASSERT_TRUE (b.next());
    EXPECT_EQ (b.elementType, juce::Path::Iterator::lineTo);
    EXPECT_FLOAT_EQ (b.x1, 10.0f);
    EXPECT_FLOAT_EQ (b.y1, 20.0f);
    EXPECT_FALSE (b.next());
}

TEST (TavorLookColours, TableAndDefaultTypeface)
{
    TavorLook look;
    EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff0c0e13u);
    // The first byte is alpha: 0x4c is 76 of 255, about 30 percent, and 0x2e below is 46 of 255,
    // about 18 percent, both over the same colour 5eead4.
    EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId).getARGB(), 0x4c5eead4u);
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x2e5eead4u);
    EXPECT_EQ (look.findColour (juce::ScrollBar::thumbColourId).getARGB(), 0xff585b63u);
    EXPECT_EQ (look.findColour (juce::ListBox::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOffId), Palette::textDim);
    EXPECT_EQ (look.findColour (juce::AlertWindow::outlineColourId), Palette::grid);
    // A font made from a height alone names no embedded face, so the look has to supply the
    // regular one.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f)), embeddedFonts().regular);

    juce::TextButton tall, small;
    // The button height picks the text size: 40 gives 13 and 20 gives 10. The height where it
    // changes isn't fixed here.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (tall, 40).getHeight(), uiFont (13.0f, true).getHeight());
    EXPECT_FLOAT_EQ (look.getTextButtonFont (small, 20).getHeight(), uiFont (10.0f, true).getHeight());
    EXPECT_EQ (look.getTextButtonFont (small, 20).getTypefacePtr(), embeddedFonts().semibold);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), uiFont (14.0f, false).getHeight());
}

// The shared default look: in place while any holder lives, the old default back after the last.
TEST (SharedDefaultLook, LastHolderPutsThePreviousDefaultBack)
{
    auto& desktop = juce::Desktop::getInstance();
    auto* before = &desktop.getDefaultLookAndFeel();
    {
        // Held by pointer so that it can be destroyed before the second holder, against the usual
        // order of scopes.
        auto first = std::make_unique<SharedDefaultLook>();
        auto* shared = &first->getLook();
        EXPECT_EQ (&desktop.getDefaultLookAndFeel(), shared);
        {
            SharedDefaultLook second;
            EXPECT_EQ (&second.getLook(), shared);
            EXPECT_EQ (SharedDefaultLook::holderCount(), 2);
            first.reset(); // the first editor closes before the second
            EXPECT_EQ (&desktop.getDefaultLookAndFeel(), shared);
            EXPECT_EQ (juce::Font (12.0f).getTypefacePtr(), embeddedFonts().regular);
        }
        EXPECT_EQ (SharedDefaultLook::holderCount(), 0);
    }
    EXPECT_EQ (&desktop.getDefaultLookAndFeel(), before);
    // JUCE caches typefaces, so a font made now would still get the embedded face if a cached
    // entry outlived the shared look.
    EXPECT_NE (juce::Font (12.0f).getTypefacePtr(), embeddedFonts().regular);
}

// The embedded typefaces go with the last holder, glyph caches and all: a host that unloads the
// plug-in after its editors have closed finds none of them left. (The text is drawn through a glyph
// arrangement: Graphics::drawText keeps its arrangements, fonts included, until JUCE shuts down.)
TEST (SharedDefaultLook, LastHolderReleasesTheEmbeddedTypefaces)
{
    juce::Typeface::Ptr regular;
    {
        SharedDefaultLook holder;
        regular = embeddedFonts().regular;
        ASSERT_NE (regular, nullptr);
        EXPECT_EQ (juce::Font (14.0f).getTypefacePtr(), regular); // through the default look

        juce::Image image (juce::Image::ARGB, 120, 30, true);
        juce::Graphics g (image);
        juce::GlyphArrangement text;
        text.addLineOfText (juce::Font (14.0f), "Tavorline", 0.0f, 20.0f);
        text.draw (g);
    }
    EXPECT_EQ (regular->getReferenceCount(), 1) << "something else still holds the typeface";
    EXPECT_NE (embeddedFonts().regular, regular); // built anew on the next use
}
