/*
 * Reads a TrueType font in place: the constructor finds the character map and settles on one
 * Unicode subtable, and later lookups decode big-endian fields straight from the font data. The
 * bytes are not copied, so the caller's data must outlive the reader.
 */
#include "TrueTypeCmap.h"

#include <cstring>

namespace tl::test::ui
{
TrueTypeFile::TrueTypeFile (const void* data, int size)
    : bytes (static_cast<const unsigned char*> (data)), length (size > 0 ? (uint32_t) size : 0)
{
    if (bytes == nullptr || length < 12)
        return;

    const auto cmap = table ("cmap");
    if (! cmap)
        return;

    // Prefer the full Unicode map (3,10 format 12), else the BMP one (3,1 or 0,x format 4).
    const auto count = u16 (*cmap + 2);
    for (uint16_t i = 0; i < count; ++i)
    {
        const auto record = *cmap + 4 + 8u * i;
        const auto platform = u16 (record), encoding = u16 (record + 2);
        const auto subtable = *cmap + u32 (record + 4);
        const auto format = u16 (subtable);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (! unicode || (format != 4 && format != 12))
            continue;
        // The first usable subtable is kept, except that a format 12 map replaces a format 4 one.
        if (cmapFormat == 0 || (format == 12 && cmapFormat == 4))
        {
            cmapFormat = format;
            cmapSubtable = subtable;
        }
    }
    // The metric getters dereference these tables without asking again, so valid has to promise
    // that they exist. OS/2 is not required, and its getters check for it themselves.
    valid = cmapFormat != 0 && table ("hmtx") && table ("hhea") && table ("head");
}

uint16_t TrueTypeFile::u16 (uint32_t offset) const
{
    if (offset + 2 > length)
        return 0;
    return (uint16_t) ((bytes[offset] << 8) | bytes[offset + 1]);
}

uint32_t TrueTypeFile::u32 (uint32_t offset) const
{
    return ((uint32_t) u16 (offset) << 16) | u16 (offset + 2);
}

std::optional<uint32_t> TrueTypeFile::table (const char* tag) const
{
    const auto count = u16 (4);
    for (uint16_t i = 0; i < count; ++i)
    {
        // Table records of 16 bytes follow the 12-byte header; the table's offset sits 8 bytes in,
        // after tag and checksum.
        const auto record = 12u + 16u * i;
        if (record + 16 <= length && std::memcmp (bytes + record, tag, 4) == 0)
            return u32 (record + 8);
    }
    return std::nullopt;
}

uint32_t TrueTypeFile::glyphFormat4 (uint32_t subtable, uint32_t character) const
{
    if (character > 0xffff)
        return 0;
    // The field holds twice the number of segments.
    const auto segments = u16 (subtable + 6) / 2u;
    const auto ends = subtable + 14;
    // The extra 2 skips a padding field between the end codes and the start codes.
    const auto starts = ends + 2u * segments + 2;
    const auto deltas = starts + 2u * segments;
    const auto rangeOffsets = deltas + 2u * segments;
    for (uint32_t i = 0; i < segments; ++i)
    {
        // Segments are sorted by end code, so the first one ending at or after the character is
        // the only candidate. If it starts later, the character falls in a gap.
        if (u16 (ends + 2 * i) < character)
            continue;
        const auto start = u16 (starts + 2 * i);
        if (start > character)
            return 0;
        const auto delta = u16 (deltas + 2 * i);
        const auto rangeOffset = u16 (rangeOffsets + 2 * i);
        // The sum wraps at 65536, which lets a delta act as negative: 0x41 + 0xffc4 gives glyph 5.
        if (rangeOffset == 0)
            return (character + delta) & 0xffffu;
        // The range offset counts bytes from its own place in the file, so the address starts at
        // that entry.
        const auto glyph = u16 (rangeOffsets + 2 * i + rangeOffset + 2 * (character - start));
        return glyph == 0 ? 0 : (glyph + delta) & 0xffffu;
    }
    return 0;
}

uint32_t TrueTypeFile::glyphFormat12 (uint32_t subtable, uint32_t character) const
{
    const auto groups = u32 (subtable + 12);
    for (uint32_t i = 0; i < groups; ++i)
    {
        const auto group = subtable + 16 + 12 * i;
        const auto first = u32 (group), last = u32 (group + 4);
        // A group maps consecutive characters to consecutive glyphs: if 0x41 is glyph 36, 0x43 is
        // glyph 38.
        if (character >= first && character <= last)
            return u32 (group + 8) + (character - first);
    }
    return 0;
}

uint32_t TrueTypeFile::glyphFor (uint32_t character) const
{
    if (! valid)
        return 0;
    return cmapFormat == 12 ? glyphFormat12 (cmapSubtable, character) : glyphFormat4 (cmapSubtable, character);
}

uint16_t TrueTypeFile::unitsPerEm() const
{
    return valid ? u16 (*table ("head") + 18) : 0;
}

int TrueTypeFile::ascender() const
{
    return valid ? (int16_t) u16 (*table ("hhea") + 4) : 0;
}

int TrueTypeFile::descender() const
{
    return valid ? (int16_t) u16 (*table ("hhea") + 6) : 0;
}

int TrueTypeFile::winAscent() const
{
    const auto os2 = table ("OS/2");
    return valid && os2 ? u16 (*os2 + 74) : 0;
}

int TrueTypeFile::winDescent() const
{
    const auto os2 = table ("OS/2");
    return valid && os2 ? u16 (*os2 + 76) : 0;
}

uint16_t TrueTypeFile::advanceWidth (uint32_t glyph) const
{
    if (! valid)
        return 0;
    const auto metrics = u16 (*table ("hhea") + 34);
    // Glyphs past the last full 4-byte record share its width: with 3 records, glyph 10 uses index
    // 2.
    const auto index = glyph < metrics ? glyph : (uint32_t) metrics - 1;
    return u16 (*table ("hmtx") + 4 * index);
}
} // namespace tl::test::ui
