/*
 * Checks a JSON text without building anything, and hands it to juce::JSON::parse only when the
 * check accepts it. The check is a recursive descent over one shared cursor: value() picks
 * object(), array(), string(), literal() or number() from the first character, each moves the
 * cursor past what it read, and a single false ends the whole scan. On the way number() collects
 * the byte ranges of integers too large for an int64, which guardedJsonText replaces before
 * parseGuardedJson parses the result.
 */
#include "GuardedJson.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tl::update
{
namespace
{

// A bounded, non-building mirror of the grammar JUCE's parser reads, so that its string and
// token boundaries match JUCE's exactly. It is stricter in a few corners JUCE handles badly
// (a "-" not followed by digits, numbers without digits after "." or "e", huge exponents).
class JsonChecker
{
public:
    JsonChecker (const juce::String& source, int depthLimit)
        : start (source.getCharPointer()), p (source.getCharPointer()), maxDepth (depthLimit)
    {
    }

    bool checkTopLevel()
    {
        skipWhitespace();

        if (*p == '{') { ++p; return object (1); }
        if (*p == '[') { ++p; return array (1); }

        return false;
    }

    // Byte ranges of numbers to replace, in text order.
    std::vector<std::pair<size_t, size_t>> hugeNumbers;

private:
    using Ptr = juce::String::CharPointerType;

    // p is the cursor that the reading methods move; start stays put so that offset() can measure
    // from it. Both point into the source text, which must outlive the checker.
    Ptr start, p;
    int maxDepth;

    // Storage units, not characters: guardedJsonText uses these values as indexes into the raw
    // UTF-8 bytes, where one character may take several.
    size_t offset() const { return (size_t) (p.getAddress() - start.getAddress()); }
    void skipWhitespace() { p = p.findEndOfWhitespace(); }
    static bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    // depth is the level of the enclosing container. Only another container adds to it: with
    // maxDepth 2, "[[1]]" passes, while the third bracket of "[[[1]]]" calls array (3) and is
    // refused.
    bool value (int depth)
    {
        skipWhitespace();

        switch (*p)
        {
            case '{':  ++p; return object (depth + 1);
            case '[':  ++p; return array (depth + 1);
            case '"':  ++p; return string ('"');
            case '\'': ++p; return string ('\'');
            // The sign is consumed before number() notes where it starts, so a range to replace
            // begins at the first digit.
            case '-':  ++p; skipWhitespace(); return number();
            case 't':  return literal ("true");
            case 'f':  return literal ("false");
            case 'n':  return literal ("null");
            default:   break;
        }

        return isDigit (*p) && number();
    }

    bool object (int depth)
    {
        // Tested before any member is read, so the recursion never goes further than one call past
        // maxDepth.
        if (depth > maxDepth)
            return false;

        for (;;)
        {
            skipWhitespace();

            // Reached for an empty object, but also after a comma, so {"a":1,} is accepted.
            if (*p == '}') { ++p; return true; }
            if (*p != '"')  return false;

            ++p;

            if (! string ('"'))
                return false;

            skipWhitespace();

            if (*p != ':')
                return false;

            ++p;

            if (! value (depth))
                return false;

            skipWhitespace();

            if (*p == ',') { ++p; continue; }
            if (*p == '}') { ++p; return true; }

            return false;
        }
    }

    bool array (int depth)
    {
        if (depth > maxDepth)
            return false;

        for (;;)
        {
            skipWhitespace();

            if (*p == ']') { ++p; return true; }

            if (! value (depth))
                return false;

            skipWhitespace();

            if (*p == ',') { ++p; continue; }
            if (*p == ']') { ++p; return true; }

            return false;
        }
    }

    // Called after the opening quote.
    bool string (juce::juce_wchar quote)
    {
        for (;;)
        {
            auto c = *p;

            // The terminating zero is never stepped over: an unclosed string stops here with p
            // still inside the text.
            if (c == 0)
                return false;

            ++p;

            if (c == quote)
                return true;

            if (c != '\\')
                continue;

            // Whatever follows a backslash is consumed here, so an escaped quote can't end the
            // string. Only "u" needs more characters.
            c = *p;

            if (c == 0)
                return false;

            ++p;

            if (c == 'u')
            {
                int code = 0;

                for (int i = 0; i < 4; ++i)
                {
                    auto digit = juce::CharacterFunctions::getHexDigitValue (*p);

                    // The terminating zero is no hexadecimal digit either, so an escape cut off by
                    // the end of the text stops here.
                    if (digit < 0)
                        return false;

                    ++p;
                    code = (code << 4) + digit;
                }

                // JUCE refuses an escaped NUL.
                if (code == 0)
                    return false;
            }
        }
    }

    // Doesn't look at what follows the word: in [truex] the "x" fails the comma or bracket test in
    // array().
    bool literal (const char* word)
    {
        for (; *word != 0; ++word, ++p)
            if (*p != (juce::juce_wchar) *word)
                return false;

        return true;
    }

    bool number()
    {
        if (! isDigit (*p))
            return false;

        auto numberStart = offset();
        std::uint64_t magnitude = 0;
        bool beyondInt64 = false;
        constexpr std::uint64_t int64Max = (std::uint64_t) std::numeric_limits<std::int64_t>::max();

        while (isDigit (*p))
        {
            auto digit = (std::uint64_t) (*p - '0');

            // Rearranged so that the test itself can't overflow. After 922337203685477580 a digit
            // 7 still fits, as (int64Max - 7) / 10 is that same number; for 8 the quotient is one
            // less, and the number is marked.
            if (magnitude > (int64Max - digit) / 10)
                beyondInt64 = true;
            else
                magnitude = magnitude * 10 + digit;

            ++p;
        }

        if (*p == '.')
        {
            ++p;

            if (! isDigit (*p))
                return false;

            while (isDigit (*p))
                ++p;
        }

        if (*p == 'e' || *p == 'E')
        {
            ++p;

            if (*p == '+' || *p == '-')
                ++p;

            if (! isDigit (*p))
                return false;

            // JUCE reads the exponent into an int without a check.
            int significant = 0;

            for (bool leading = true; isDigit (*p); ++p)
            {
                leading = leading && *p == '0';

                // Leading zeros don't count, so e0000000012 has two significant digits. Nine
                // digits reach 999999999 at most, which an int holds; a tenth is refused.
                if (! leading && ++significant > 9)
                    return false;
            }
        }

        auto c = *p;

        // The number must end at a delimiter, which refuses 12abc.
        if (! (c == 0 || c == ',' || c == '}' || c == ']' || juce::CharacterFunctions::isWhitespace (c)))
            return false;

        // The range takes in fraction and exponent too, so that nothing of the old number is left
        // behind the replacement.
        if (beyondInt64)
            hugeNumbers.emplace_back (numberStart, offset());

        return true;
    }
};

} // namespace

std::optional<juce::String> guardedJsonText (const juce::String& text, int maxDepth)
{
    JsonChecker checker (text, maxDepth);

    if (! checker.checkTopLevel())
        return std::nullopt;

    if (checker.hugeNumbers.empty())
        return text;

    // A sign stays in front of the replaced digits: only the magnitude becomes infinite.
    std::string bytes (text.toRawUTF8());
    std::string rewritten;
    rewritten.reserve (bytes.size() + 8 * checker.hugeNumbers.size());
    size_t copied = 0;

    // The ranges ascend and don't overlap, since the cursor only moves forward. In [12,
    // 99999999999999999999] the range is 5 to 25: "[12, " is copied, 1e400 added, and the "]"
    // follows after the loop.
    for (auto& range : checker.hugeNumbers)
    {
        rewritten.append (bytes, copied, range.first - copied);
        // Beyond the largest double (about 1.8e308), so it reads as infinity.
        rewritten.append ("1e400");
        copied = range.second;
    }

    rewritten.append (bytes, copied, std::string::npos);
    return juce::String::fromUTF8 (rewritten.data(), (int) rewritten.size());
}

bool parseGuardedJson (const juce::String& text, juce::var& result, int maxDepth)
{
    // Cleared first, so that a refused text can't leave the caller with an earlier value.
    result = juce::var();
    auto checked = guardedJsonText (text, maxDepth);

    if (! checked.has_value())
        return false;

    if (juce::JSON::parse (*checked, result).failed())
    {
        result = juce::var();
        return false;
    }

    return true;
}

} // namespace tl::update
