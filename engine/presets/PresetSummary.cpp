#include "PresetSummary.h"

#include "../OutsideText.h"

#include <cstring>
#include <string>

namespace tl
{

namespace
{
// A reader for a strict part of XML: an optional declaration, the root with attributes, and
// only empty child elements with attributes, separated by plain white space. Everything it
// accepts, XmlGuard and juce::XmlDocument accept too and read the same way: names of ASCII
// name characters, no comments, text, CDATA, DOCTYPE or instructions, no attribute given twice,
// only the entities both of them decode (named ones in lower case, character references of
// Unicode characters), and nothing but white space after the root. Where the text leaves that
// part, it gives up and the full parser decides.
class WriterFormReader
{
public:
    explicit WriterFormReader (const juce::String& text)
        : p (text.toRawUTF8()), end (p + text.getNumBytesAsUTF8()) {}

    std::optional<PresetSummary> read()
    {
        skipSpace();
        if (startsWith ("<?xml"))
        {
            const auto* close = find ("?>", p + 5);
            if (close == nullptr)
                return {};
            p = close + 2;
        }

        skipSpace();
        if (! take ('<'))
            return {};

        const auto* rootName = p;
        const auto rootLength = name();
        if (rootLength != tagLength || ! juce::String (juce::CharPointer_UTF8 (rootName), rootLength).equalsIgnoreCase (tag))
            return {};

        PresetSummary summary;
        bool hasContent = false;
        if (! attributes (&summary, hasContent))
            return {};

        while (hasContent)
        {
            skipSpace();
            if (startsWith ("</"))
            {
                p += 2;
                if ((size_t) (end - p) < rootLength || std::memcmp (p, rootName, rootLength) != 0)
                    return {};
                p += rootLength;
                skipSpace();
                if (! take ('>'))
                    return {};
                break;
            }

            if (! take ('<') || name() == 0)
                return {};
            bool childHasContent = false;
            if (! attributes (nullptr, childHasContent) || childHasContent)
                return {};
        }

        skipSpace();
        if (p != end)
            return {};
        return summary;
    }

private:
    static constexpr const char* tag = "TavorlinePreset";
    static constexpr size_t tagLength = 15;
    static constexpr int maxAttributes = 16;

    const char* p;
    const char* end;

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    void skipSpace()
    {
        while (p != end && isSpace (*p))
            ++p;
    }

    bool startsWith (const char* ascii) const
    {
        const auto n = std::strlen (ascii);
        return (size_t) (end - p) >= n && std::memcmp (p, ascii, n) == 0;
    }

    const char* find (const char* ascii, const char* from) const
    {
        const auto n = std::strlen (ascii);
        for (auto* q = from; (size_t) (end - q) >= n; ++q)
            if (std::memcmp (q, ascii, n) == 0)
                return q;
        return nullptr;
    }

    bool take (char c)
    {
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }

    // An ASCII name; a byte past 0x7f after it (which JUCE might take as part of the name) is
    // left for the caller, which accepts none there.
    size_t name()
    {
        const auto* start = p;
        while (p != end && isNameChar (*p))
            ++p;
        return (size_t) (p - start);
    }

    // The attributes up to "/>" or ">". With summary set, the root's descriptive ones are kept.
    bool attributes (PresetSummary* summary, bool& hasContent)
    {
        const char* names[maxAttributes];
        size_t lengths[maxAttributes];
        int count = 0;

        for (;;)
        {
            skipSpace();
            if (startsWith ("/>"))
            {
                p += 2;
                hasContent = false;
                return true;
            }
            if (take ('>'))
            {
                hasContent = true;
                return true;
            }

            const auto* attributeName = p;
            const auto length = name();
            if (length == 0 || count == maxAttributes)
                return false;
            for (int i = 0; i < count; ++i)
                if (lengths[i] == length && std::memcmp (names[i], attributeName, length) == 0)
                    return false;
            names[count] = attributeName;
            lengths[count] = length;
            ++count;

            skipSpace();
            if (! take ('='))
                return false;
            skipSpace();

            std::string value;
            if (! quoted (value))
                return false;

            if (summary != nullptr)
            {
                const auto is = [&] (const char* n) { return length == std::strlen (n) && std::memcmp (attributeName, n, length) == 0; };
                const auto text = [&] { return juce::String::fromUTF8 (value.data(), (int) value.size()); };
                if (is ("name"))
                    summary->name = text();
                else if (is ("author"))
                    summary->author = text();
                else if (is ("note"))
                    summary->note = text();
                else if (is ("tags"))
                    summary->tags = text();
            }
        }
    }

    bool quoted (std::string& value)
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;

        for (;;)
        {
            const auto* run = p;
            while (p != end && *p != quote && *p != '&')
                ++p;
            value.append (run, (size_t) (p - run));

            if (p == end)
                return false;
            if (*p == quote)
            {
                ++p;
                return true;
            }
            if (! entity (value))
                return false;
        }
    }

    bool entity (std::string& value)
    {
        ++p; // '&'
        static const struct { const char* text; char c; } named[] = {
            { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' }
        };
        for (auto& n : named)
        {
            if (startsWith (n.text))
            {
                p += std::strlen (n.text);
                value += n.c;
                return true;
            }
        }

        if (! take ('#'))
            return false;
        const bool hex = take ('x');
        juce::uint32 code = 0;
        int digits = 0;
        for (; p != end && *p != ';'; ++p)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p)
                                  : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (digit < 0 || ++digits > (hex ? 6 : 7))
                return false;
            code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
        }
        if (! take (';') || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        char utf8[8] = {};
        juce::CharPointer_UTF8 out (utf8);
        out.write ((juce::juce_wchar) code);
        value.append (utf8, (size_t) (out.getAddress() - utf8));
        return true;
    }
};
} // namespace

std::optional<PresetSummary> summariseWriterForm (const juce::String& text)
{
    if (! hasValidUtf8 (text))
        return {};
    return WriterFormReader (text).read();
}

std::optional<PresetSummary> summarisePresetTextFully (const juce::String& text)
{
    const auto xml = parseXmlText (text);
    if (! isPresetDocument (xml.get()))
        return {};

    PresetSummary summary;
    if (xml->hasAttribute ("name"))
        summary.name = xml->getStringAttribute ("name");
    if (xml->hasAttribute ("author"))
        summary.author = xml->getStringAttribute ("author");
    summary.note = xml->getStringAttribute ("note");
    summary.tags = xml->getStringAttribute ("tags");
    return summary;
}

std::optional<PresetSummary> summarisePresetText (const juce::String& text)
{
    if (auto summary = summariseWriterForm (text))
        return summary;
    return summarisePresetTextFully (text);
}

PresetInfo userPresetInfo (const juce::File& file, const PresetSummary& summary)
{
    PresetInfo info;
    info.name = cleanPresetName (summary.name.value_or (file.getFileNameWithoutExtension()));
    info.category = "User";
    info.author = summary.author.value_or ("You");
    info.note = summary.note;
    info.tags = splitTags (summary.tags);
    info.isFactory = false;
    info.factoryIndex = -1;
    info.file = file;
    return info;
}

} // namespace tl
