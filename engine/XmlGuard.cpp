#include "XmlGuard.h"

#include "OutsideText.h"

#include <cstring>
#include <set>
#include <string_view>

namespace tl
{

namespace
{
using Ptr = juce::String::CharPointerType;

// The element and attribute name characters of JUCE's parser.
bool isNameChar (juce::juce_wchar c)
{
    if (c < 160)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    return juce::CharacterFunctions::isLetterOrDigit (c);
}

bool startsWith (Ptr p, const char* ascii)
{
    for (; *ascii != 0; ++ascii, ++p)
        if (*p != (juce::juce_wchar) *ascii)
            return false;
    return true;
}

// A walk over the text that follows the steps of juce::XmlDocument, keeping the element depth in
// a counter where JUCE recurses. Every place where JUCE would stop with an error, or would carry
// on in a way our documents never need, ends the walk with a refusal.
class XmlWalk
{
public:
    XmlWalk (const juce::String& text, int depthLimit) : p (text.getCharPointer()), maxDepth (depthLimit) {}

    bool run()
    {
        // JUCE skips white space, comments and processing instructions before the root; the
        // declaration is the only instruction allowed.
        p.incrementToEndOfWhitespace();
        if (startsWith (p, "<?xml") && ! skipPast ("?>"))
            return false;
        if (! skipSpace() || ! startsWith (p, "<"))
            return false;

        int depth = 0;
        for (;;)
        {
            // p is at the '<' of a start tag.
            bool hasContent = false;
            if (! startTag (hasContent))
                return false;

            if (! hasContent)
            {
                if (depth == 0)
                    return true;
            }
            else if (++depth > maxDepth)
            {
                return false;
            }

            // Content up to the next child start tag, or to the end of the root.
            bool child = false;
            while (! child)
            {
                const auto beforeSpace = p;
                if (! skipSpace())
                    return false;

                if (*p != '<')
                {
                    p = beforeSpace;
                    if (! characters())
                        return false;
                }
                else if (p[1] == '/')
                {
                    // JUCE ends the element at the next '>' without reading the name.
                    if (! skipPast (">"))
                        return false;
                    if (--depth == 0)
                        return true;
                }
                else if (startsWith (p, "<![CDATA["))
                {
                    p += 9;
                    if (! skipPast ("]]>"))
                        return false;
                }
                else
                {
                    child = true;
                }
            }
        }
    }

private:
    Ptr p;
    int maxDepth;

    // Moves past the next occurrence of the terminator; false when there is none.
    bool skipPast (const char* terminator)
    {
        const auto at = p.indexOf (juce::CharPointer_ASCII (terminator));
        if (at < 0)
            return false;
        p += at + (int) std::strlen (terminator);
        return true;
    }

    // JUCE's skipNextWhiteSpace: white space and comments. A processing instruction, which JUCE
    // would skip here but not in text, and the end of the text are refused.
    bool skipSpace()
    {
        for (;;)
        {
            p.incrementToEndOfWhitespace();
            if (p.isEmpty())
                return false;
            if (startsWith (p, "<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
                continue;
            }
            return ! startsWith (p, "<?");
        }
    }

    bool startTag (bool& hasContent)
    {
        ++p;
        if (! isNameChar (*p))
            return false;
        while (isNameChar (*p))
            ++p;

        // JUCE keeps every copy of an attribute; a value tree reads the first, and writes back the last.
        std::set<std::string_view> names;

        for (;;)
        {
            if (! skipSpace())
                return false;

            if (*p == '/' && p[1] == '>')
            {
                p += 2;
                hasContent = false;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                hasContent = true;
                return true;
            }

            if (! isNameChar (*p))
                return false;
            const auto* nameStart = p.getAddress();
            while (isNameChar (*p))
                ++p;
            if (! names.emplace (nameStart, (size_t) (p.getAddress() - nameStart)).second)
                return false;

            if (! skipSpace() || *p != '=')
                return false;
            ++p;
            if (! skipSpace() || (*p != '"' && *p != '\''))
                return false;
            if (! quoted())
                return false;
        }
    }

    bool quoted()
    {
        const auto quote = *p;
        ++p;
        for (;;)
        {
            const auto c = *p;
            if (c == quote)
            {
                ++p;
                return true;
            }
            if (c == 0)
                return false;
            if (c == '&')
            {
                if (! entity())
                    return false;
            }
            else
            {
                ++p;
            }
        }
    }

    // Text between tags, as JUCE reads it: comments are skipped, and it ends at any other '<'.
    bool characters()
    {
        for (;;)
        {
            const auto c = *p;
            if (c == 0)
                return false;
            if (c == '<')
            {
                if (! startsWith (p, "<!--"))
                    return true;
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (c == '&')
            {
                if (! entity())
                    return false;
            }
            else
            {
                ++p;
            }
        }
    }

    // The five named entities and character references of Unicode characters. JUCE would look
    // any other name up in a DTD, or parse its text as markup.
    bool entity()
    {
        ++p;
        for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::strlen (name);
            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                p += length;
                return true;
            }
        }

        if (*p != '#')
            return false;
        ++p;

        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;

        juce::int64 code = 0;
        int digits = 0;
        for (; *p != ';'; ++p)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                  : (p.isDigit() ? (int) (*p - '0') : -1);
            if (digit < 0 || ++digits > (hex ? 8 : 12))
                return false;
            code = code * (hex ? 16 : 10) + digit;
        }
        ++p;

        const bool surrogate = code >= 0xd800 && code <= 0xdfff;
        return digits > 0 && code > 0 && code <= 0x10ffff && ! surrogate;
    }
};
} // namespace

bool isSafeXmlText (const juce::String& text, int maxDepth)
{
    // The walk, like JUCE, steps through the text by characters.
    return hasValidUtf8 (text) && XmlWalk (text, maxDepth).run();
}

} // namespace tl
