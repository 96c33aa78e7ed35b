#include "ui/look/Fonts.h"

#include <BinaryData.h>

#include <cstring>

namespace tl::ui
{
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

const EmbeddedFonts& embeddedFonts()
{
    static const EmbeddedFonts fonts { loadEmbeddedTypeface ("Inter-Regular.ttf"),
                                       loadEmbeddedTypeface ("Inter-SemiBold.ttf"),
                                       loadEmbeddedTypeface ("SpaceGrotesk-Bold.ttf") };
    return fonts;
}

juce::Font fontFromTypeface (const juce::Typeface::Ptr& typeface, float height, bool boldFallback)
{
    // JUCE 7 has no FontOptions: a font holding the typeface itself, then its height.
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);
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
