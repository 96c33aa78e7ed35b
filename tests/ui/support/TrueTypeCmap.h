#pragma once

#include <cstdint>
#include <optional>

// A small reader of a TrueType file's character map and horizontal metrics, so tests can check which
// characters a font really has (FreeType draws .notdef, which has an outline, for the others) and
// what width its own metrics give a text.
namespace tl::test::ui
{
class TrueTypeFile
{
public:
    TrueTypeFile (const void* data, int size);

    bool isValid() const noexcept { return valid; }

    // The glyph of a character, 0 when the font has none.
    uint32_t glyphFor (uint32_t character) const;
    bool hasCharacter (uint32_t character) const { return glyphFor (character) != 0; }

    uint16_t unitsPerEm() const;
    int ascender() const;  // hhea
    int descender() const; // hhea, negative
    int winAscent() const;  // OS/2
    int winDescent() const; // OS/2, positive
    uint16_t advanceWidth (uint32_t glyph) const;

private:
    std::optional<uint32_t> table (const char* tag) const;
    uint16_t u16 (uint32_t offset) const;
    uint32_t u32 (uint32_t offset) const;
    uint32_t glyphFormat4 (uint32_t subtable, uint32_t character) const;
    uint32_t glyphFormat12 (uint32_t subtable, uint32_t character) const;

    const unsigned char* bytes;
    uint32_t length;
    bool valid = false;
    uint32_t cmapSubtable = 0;
    uint16_t cmapFormat = 0;
};
} // namespace tl::test::ui
