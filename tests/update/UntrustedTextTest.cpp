// Outside bytes before JUCE sees them, and redirect addresses.
#include "update/SecureRequest.h"
#include "update/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace tl::update;

TEST (Utf8Text, DecodesOnlyWellFormedText)
{
    const struct
    {
        // A std::string carries its length, so the NUL row reaches decodeUtf8() with all 3 bytes;
        // a plain literal would end at the NUL.
        std::string bytes;
        bool valid;
    } cases[] = {
        { "plain", true },
        { "\xef\xbb\xbf{}", true },               // byte-order mark dropped
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true },
        { std::string ("a\0b", 3), false },       // NUL
        { "\xc0\xaf", false },                    // overlong "/"
        { "\xe0\x80\xaf", false },                // overlong, three bytes
        { "\xed\xa0\x80", false },                // surrogate
        { "\xff", false },
        { "\xc3", false },                        // cut short
        { "\x80", false },                        // lone continuation
    };

    for (auto& c : cases)
        EXPECT_EQ (decodeUtf8 (c.bytes.data(), c.bytes.size()).has_value(), c.valid) << c.bytes;

    // The literal is split because "caf" consists of hex digits, which the escape \xbf would
    // otherwise swallow.
    const std::string text = "\xef\xbb\xbf" "caf\xc3\xa9";
    EXPECT_EQ (*decodeUtf8 (text.data(), text.size()), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
}

TEST (Utf8Text, ALimitInsideACharacterCutsBeforeIt)
{
    const std::string text = "ab\xe2\x82\xac";  // "ab€", 5 bytes
    for (size_t limit = 0; limit <= text.size(); ++limit)
    {
        const auto whole = wholeCharacterLength (text.data(), limit);
        // The euro sign takes bytes 2 to 4. Limits 0, 1 and 2 stay as they are, 3 and 4 fall
        // inside the sign and go back to 2, and 5 takes the whole text.
        EXPECT_EQ (whole, limit < 5 ? std::min (limit, (size_t) 2) : (size_t) 5) << limit;
        EXPECT_TRUE (decodeUtf8 (text.data(), whole).has_value());
    }

    // Garbage at the end is not a cut character: it stays, and decoding refuses it.
    const std::string bad = "ab\xff";
    EXPECT_EQ (wholeCharacterLength (bad.data(), bad.size()), bad.size());
}

TEST (Redirects, LocationsResolveAgainstTheAddressTheyCameFrom)
{
    // Port, folders, query and fragment are all present, to show what survives. "next.exe"
    // replaces everything after the last slash of the path, "/root.exe" replaces the whole path
    // but keeps the port, and "//cdn.example/a.exe" takes over only the scheme.
    const juce::String from = "https://example.com:8443/dl/stable/file.exe?x=1#top";
    const struct
    {
        const char* location;
        const char* resolved;
    } cases[] = {
        { "https://other.example/a", "https://other.example/a" },
        { "http://other.example/a", "http://other.example/a" },     // kept: isSecureUrl refuses it
        { "//cdn.example/a.exe", "https://cdn.example/a.exe" },
        { "/root.exe", "https://example.com:8443/root.exe" },
        { "next.exe", "https://example.com:8443/dl/stable/next.exe" },
        { "  next.exe  ", "https://example.com:8443/dl/stable/next.exe" },
        { "", "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (resolveRedirect (from, c.location), c.resolved) << c.location;

    // With no path to resolve against, a slash must be put in, or the name would run into the host
    // as "example.coma".
    EXPECT_EQ (resolveRedirect ("https://example.com", "a"), "https://example.com/a");
}

} // namespace
