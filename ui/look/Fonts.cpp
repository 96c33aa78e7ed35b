#include "ui/look/Fonts.h"

#include <BinaryData.h>

#include <cstring>
#include <mutex>

namespace tl::ui
{
// Finds the resource by its original file name, since the lookup itself wants the generated
// resource name. An unknown name, a null name or empty data gives a null pointer.
juce::Typeface::Ptr loadEmbeddedTypeface (const char* fileName)
{
    if (fileName == nullptr)
        return {};

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (std::strcmp (BinaryData::originalFilenames[i], fileName) != 0)
            continue;

        int size = 0;
        if (const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
            data != nullptr && size > 0)
            return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
    return {};
}

namespace
{
struct LoadedFonts
{
    std::mutex lock;
    bool loaded = false;
    EmbeddedFonts fonts;
};

LoadedFonts& loadedFonts()
{
    static LoadedFonts loaded;
    return loaded;
}
} // namespace

const EmbeddedFonts& embeddedFonts()
{
    auto& state = loadedFonts();
    const std::lock_guard<std::mutex> guard (state.lock);
    if (! state.loaded)
    {
        state.fonts = { loadEmbeddedTypeface ("Inter-Regular.ttf"), loadEmbeddedTypeface ("Inter-SemiBold.ttf"),
                        loadEmbeddedTypeface ("SpaceGrotesk-Bold.ttf") };
        state.loaded = true;
    }
    return state.fonts;
}

void releaseEmbeddedFonts()
{
    auto& state = loadedFonts();
    const std::lock_guard<std::mutex> guard (state.lock);
    state.fonts.display = nullptr;
    state.fonts.semibold = nullptr;
    state.fonts.regular = nullptr;
    state.loaded = false;
}

namespace
{
// JUCE 7 fits a face into the font height by its hhea ascender minus descender under FreeType, but
// by its OS/2 Windows ascent plus descent under GDI, so one height drew text about 15 % larger on
// Linux than on Windows. Heights here follow the OS/2 convention everywhere: this is the factor
// that turns such a height into FreeType's.
float freeTypeHeightFactor (const char* fileName)
{
    int size = 0;
    const char* data = nullptr;
    for (int i = 0; i < BinaryData::namedResourceListSize && data == nullptr; ++i)
        if (std::strcmp (BinaryData::originalFilenames[i], fileName) == 0)
            data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    // Font files are big-endian. A read past the end yields 0, which the checks below turn into a
    // factor of 1.
    const auto u16 = [&] (size_t at) { return at + 2 <= (size_t) size ? (bytes[at] << 8) | bytes[at + 1] : 0; };
    const auto u32 = [&] (size_t at) { return ((size_t) u16 (at) << 16) | (size_t) u16 (at + 2); };
    const auto table = [&] (const char* tag) -> size_t {
        // The table directory starts at byte 12 with 16 bytes per record: the tag comes first and
        // the table's offset 8 bytes in. 0 means not found.
        for (size_t i = 0, n = (size_t) u16 (4); i < n; ++i)
            if (12 + 16 * i + 16 <= (size_t) size && std::memcmp (bytes + 12 + 16 * i, tag, 4) == 0)
                return u32 (12 + 16 * i + 8);
        return 0;
    };
    if (bytes == nullptr || size < 12)
        return 1.0f;

    const auto hhea = table ("hhea"), os2 = table ("OS/2");
    if (hhea == 0 || os2 == 0)
        return 1.0f;
    // These two fields are signed and the descender is usually negative, so 0xFF06 must become
    // -250: an ascender of 1000 then gives a height of 1250.
    const auto hheaHeight = (int) (int16_t) u16 (hhea + 4) - (int) (int16_t) u16 (hhea + 6);
    const auto windowsHeight = u16 (os2 + 74) + u16 (os2 + 76);
    if (hheaHeight <= 0 || windowsHeight <= 0)
        return 1.0f;
    // With heights of 1200 and 1000 the factor is 1.2, so a requested height of 10 becomes 12 for
    // FreeType.
    return (float) hheaHeight / (float) windowsHeight;
}

float heightFactor ([[maybe_unused]] const juce::Typeface* typeface)
{
#if JUCE_WINDOWS
    return 1.0f;
#else
    // Static, so the font files are parsed only on the first call. The order must match the
    // comparisons below.
    static const float factors[] = { freeTypeHeightFactor ("Inter-Regular.ttf"),
                                     freeTypeHeightFactor ("Inter-SemiBold.ttf"),
                                     freeTypeHeightFactor ("SpaceGrotesk-Bold.ttf") };
    const auto& fonts = embeddedFonts();
    if (typeface == fonts.regular.get())
        return factors[0];
    if (typeface == fonts.semibold.get())
        return factors[1];
    if (typeface == fonts.display.get())
        return factors[2];
    // A typeface that is not one of the embedded three keeps its height unchanged.
    return 1.0f;
#endif
}
} // namespace

juce::Font fontFromTypeface (const juce::Typeface::Ptr& typeface, float height, bool boldFallback)
{
    // JUCE 7 has no FontOptions: a font holding the typeface itself, then its height.
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height * heightFactor (typeface.get()));
    // Without the typeface the weight has to come from the style flag, and the height is used
    // unscaled.
    return juce::Font (height, boldFallback ? juce::Font::bold : juce::Font::plain);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

juce::Font uiFont (float height, bool semibold)
{
    const auto& fonts = embeddedFonts();
    return fontFromTypeface (semibold ? fonts.semibold : fonts.regular, height, semibold);
}

juce::Font displayFont (float height)
{
    return fontFromTypeface (embeddedFonts().display, height, true);
}
} // namespace tl::ui
