/*
 * Paints a component tree through a software renderer that notes each glyph, then turns the glyphs
 * back into readable runs of text. All the work is done in the recorder's constructor: it paints
 * first, then walks the glyphs in drawing order, maps each number to a character and joins
 * neighbours on one baseline. The lookups afterwards only read the finished runs. Runs therefore
 * follow the order of painting, not the order on screen.
 */
#include "DrawnText.h"

#include <algorithm>
#include <map>

namespace tl::test
{

namespace
{
struct Glyph
{
    int number;
    juce::Font font;
    juce::Point<float> position; // baseline origin in the painted component
};

// A software renderer that also records each glyph with the transform in force, so glyphs of
// child components land at their place in the parent.
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    RecordingRenderer (const juce::Image& image, std::vector<Glyph>& out)
        : juce::LowLevelGraphicsSoftwareRenderer (image), glyphs (out)
    {
    }

    void setOrigin (juce::Point<int> o) override
    {
        // The new step goes in front of the old transform because it acts on local coordinates
        // first: under a scale of 2, an origin of (10, 0) moves glyphs by 20. The base class keeps
        // its own state, so it needs the same call.
        transform = juce::AffineTransform::translation ((float) o.x, (float) o.y).followedBy (transform);
        juce::LowLevelGraphicsSoftwareRenderer::setOrigin (o);
    }

    void addTransform (const juce::AffineTransform& t) override
    {
        transform = t.followedBy (transform);
        juce::LowLevelGraphicsSoftwareRenderer::addTransform (t);
    }

    void saveState() override
    {
        // This stack mirrors the base class's own, so a child's offset is dropped again when its
        // painting ends.
        saved.push_back (transform);
        juce::LowLevelGraphicsSoftwareRenderer::saveState();
    }

    void restoreState() override
    {
        if (! saved.empty())
        {
            transform = saved.back();
            saved.pop_back();
        }
        juce::LowLevelGraphicsSoftwareRenderer::restoreState();
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        // The translation of the combined transform is where the glyph's baseline origin lands.
        // Only the position takes the transform in; the font is recorded as it was set.
        const auto full = t.followedBy (transform);
        glyphs.push_back ({ glyphNumber, getFont(), { full.getTranslationX(), full.getTranslationY() } });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

private:
    std::vector<Glyph>& glyphs;
    juce::AffineTransform transform;
    std::vector<juce::AffineTransform> saved;
};

// Glyph number to character for one font, from the printable ASCII range and a few symbols.
class GlyphMap
{
public:
    juce::juce_wchar character (const juce::Font& font, int glyph)
    {
        // Glyph numbers belong to the typeface, so the font's height is left out of the key and
        // all sizes share one map.
        const auto key = font.getTypefaceName() + "/" + font.getTypefaceStyle();
        auto found = maps.find (key);
        if (found == maps.end())
            found = maps.emplace (key, build (font)).first;
        const auto c = found->second.find (glyph);
        return c != found->second.end() ? c->second : (juce::juce_wchar) '?';
    }

private:
    static std::map<int, juce::juce_wchar> build (const juce::Font& font)
    {
        std::map<int, juce::juce_wchar> result;
        juce::String chars;
        // The space (32) is left out; blanks are rebuilt later from the gaps between glyphs.
        for (juce::juce_wchar c = 33; c < 127; ++c)
            chars += juce::String::charToString (c);
        chars += juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6\xc2\xb7\xe2\x80\xb9\xe2\x80\xba\xc3\x98\xe2\x80\x94\xe2\x88\x92"));

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // Glyphs and characters are paired by index, which relies on one glyph per character.
        // Where two characters share a glyph, emplace keeps the first.
        font.getGlyphPositions (chars, glyphs, offsets);
        auto p = chars.getCharPointer();
        for (int i = 0; i < glyphs.size() && ! p.isEmpty(); ++i)
            result.emplace (glyphs[i], p.getAndAdvance());
        return result;
    }

    std::map<juce::String, std::map<int, juce::juce_wchar>> maps;
};
} // namespace

juce::String collapseSpaces (const juce::String& text)
{
    juce::String result;
    // A blank is only remembered here and written just before the next visible character, so none
    // is left at either end: "  a \n b " becomes "a b".
    bool space = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (juce::CharacterFunctions::isWhitespace (c))
            space = true;
        else
        {
            if (space && result.isNotEmpty())
                result += " ";
            space = false;
            result += juce::String::charToString (c);
        }
    }
    return result;
}

DrawnTextRecorder::DrawnTextRecorder (juce::Component& component)
    : picture (juce::Image::ARGB, juce::jmax (component.getWidth(), 1), juce::jmax (component.getHeight(), 1), true)
{
    std::vector<Glyph> glyphs;
    {
        RecordingRenderer renderer (picture, glyphs);
        juce::Graphics g (renderer);
        // The flag makes JUCE ignore the component's own alpha, so a faded component is painted at
        // full strength.
        component.paintEntireComponent (g, true);
    }

    // Glyphs of one draw call come in order along one baseline; a new run starts where the
    // baseline, the font or the direction changes, or after a wide gap.
    GlyphMap map;
    DrawnText current;
    float lastX = 0.0f, lastY = 0.0f, lastAdvance = 0.0f;
    bool open = false;
    const auto close = [&]
    {
        if (open)
            lines.push_back (current);
        open = false;
    };

    for (const auto& glyph : glyphs)
    {
        const auto c = map.character (glyph.font, glyph.number);
        const float h = glyph.font.getHeight();
        const float advance = glyph.font.getStringWidthFloat (juce::String::charToString (c));
        const auto x = glyph.position.x, y = glyph.position.y;
        // With a font height of 20 and the last glyph at x 100 with an advance of 10, a glyph at
        // 112 joins directly, one at 115 joins after a space (gap over 3), and one at 140 starts a
        // new run (gap not under 30).
        const bool sameRun = open && std::abs (y - lastY) < 0.5f && std::abs (h - current.height) < 0.01f
                          && x >= lastX && x - (lastX + lastAdvance) < h * 1.5f;
        if (! sameRun)
        {
            close();
            // The baseline lies one ascent below the top of the text, hence the subtraction. The
            // width starts at zero and grows with each glyph's box below.
            current = { {}, { x, y - glyph.font.getAscent(), 0.0f, h }, h };
            open = true;
        }
        else if (x - (lastX + lastAdvance) > h * 0.15f)
        {
            current.text += " ";
        }
        current.text += juce::String::charToString (c);
        current.bounds = current.bounds.getUnion ({ x, y - glyph.font.getAscent(), advance, h });
        lastX = x;
        lastY = y;
        lastAdvance = advance;
    }
    // The last run has no following glyph to close it.
    close();
}

const DrawnText* DrawnTextRecorder::find (const juce::String& text, bool partial) const
{
    // Both sides are collapsed, so line breaks and double blanks in either don't matter. The
    // result points into the recorder's own list and is valid only while the recorder lives.
    const auto wanted = collapseSpaces (text);
    for (const auto& line : lines)
    {
        const auto got = collapseSpaces (line.text);
        if (partial ? got.contains (wanted) : got == wanted)
            return &line;
    }
    return nullptr;
}

juce::String DrawnTextRecorder::describe() const
{
    juce::StringArray all;
    for (const auto& line : lines)
        all.add (line.text);
    return all.joinIntoString (" | ");
}

} // namespace tl::test
