/*
 * Checks how version texts are cleaned, validated and ordered, each with a table of inputs and
 * results. Cleaning and validating are separate steps: the validators trim nothing, while the
 * comparison copes with a leading "v" and spaces by itself. The comparison also gives an answer
 * for texts the validators refuse, such as "1.x" or an empty one, so a result from it says nothing
 * about whether a version is valid.
 */
#include "update/Versions.h"

#include <gtest/gtest.h>

namespace
{

using namespace tl::update;

TEST (NormaliseVersion, DropsSurroundingSpaceAndOneLeadingV)
{
    struct Case { const char* text; const char* expected; };

    // Only one "v" goes, in either case: "vv1" keeps its second. The result may be empty, as for "
    // v", and is not validated here.
    for (auto& c : { Case { "  V2.0-beta.3 \t", "2.0-beta.3" },
                     Case { "v1.2.0", "1.2.0" },
                     Case { "1.2.0", "1.2.0" },
                     Case { "vv1", "v1" },
                     Case { " v", "" },
                     Case { "", "" } })
        EXPECT_EQ (normaliseVersion (c.text), juce::String (c.expected)) << c.text;
}

TEST (VersionCore, AcceptsDigitsAndInnerDotsOnly)
{
    struct Case { const char* core; bool valid; };

    // A digit must come first and last, but an empty part between dots is allowed, so "1..2"
    // passes and "1.2." does not. The trailing space in "1.2 " is refused, not trimmed.
    for (auto& c : { Case { "1.2.0", true },
                     Case { "10", true },
                     Case { "1..2", true },
                     Case { "1.2.", false },
                     Case { ".1.2", false },
                     Case { ".", false },
                     Case { "1.x", false },
                     Case { "1.2 ", false },
                     Case { "", false } })
        EXPECT_EQ (isValidVersionCore (c.core), c.valid) << c.core;
}

TEST (VersionText, FollowsTheStrictGrammar)
{
    struct Case { juce::String version; bool valid; };

    // Built from the constant, so the two rows at the limit and one past it still test the edge if
    // the limit changes.
    auto longestSuffix = juce::String::repeatedString ("a", maxVersionSuffixLength);

    // A number may have nine digits: 123456789 passes and 1234567890 does not. Digits are counted
    // and not the value, so 0000000001 is refused although it equals 1. After the first hyphen
    // another hyphen, a space, shell characters and non-ASCII letters are all refused.
    for (auto& c : { Case { "2.0-beta.3", true },
                     Case { "1.2.0-RC1", true },
                     Case { "1.2.0-", true },   // a lone hyphen is no suffix
                     Case { "1..2", true },
                     Case { "123456789.1", true },
                     Case { "1.2.0-" + longestSuffix, true },
                     Case { "1.2.0-" + longestSuffix + "a", false },
                     Case { "1234567890.1", false },  // would overflow a 32-bit read
                     Case { "1.0000000001", false },
                     Case { "-beta", false },
                     Case { "1.2.", false },
                     Case { "1.2.0-beta-2", false },
                     Case { "1.2.0-beta 2", false },
                     Case { "1.2.0-$(reboot)", false },
                     Case { "1.2.0-a;b", false },
                     Case { "1.2.0-a\"b", false },
                     Case { "1.2.0-b\xc3\xa9ta", false },  // non-ASCII letter
                     Case { "1.2;x", false },
                     Case { "", false } })
        EXPECT_EQ (isValidVersionText (c.version), c.valid) << c.version;
}

TEST (CompareVersions, OrdersAsReleasesAreNumbered)
{
    struct Case { juce::String a, b; int expected; };

    // Parts compare as numbers, so "1.10" beats "1.9", and missing or empty parts count as 0. With
    // equal numbers a suffix sorts before none, so a beta is older than its release, and digits
    // within suffixes compare by value too: beta.2 comes before beta.10. 18446744073709551617 is
    // 2^64 + 1 and would equal 1 if it wrapped.
    for (auto& c : { Case { "1.10", "1.9", 1 },
                     Case { "1.2", "1.2.0", 0 },
                     Case { "1.2.0-beta", "1.2.0", -1 },
                     Case { "1.2.0-beta.2", "1.2.0-beta.10", -1 },
                     Case { "1.2.0-RC1", "1.2.0-rc1", 0 },
                     Case { "v1.2.0", "1.2.0", 0 },
                     Case { " V1.2.0 ", "1.2.0", 0 },
                     Case { "1.2.0-", "1.2.0", 0 },
                     Case { "1.2.0-alpha", "1.2.0-beta", -1 },
                     Case { "2.0", "1.99.99", 1 },
                     Case { "0.1.1", "0.1.1", 0 },
                     Case { "0.1.2", "0.1.1", 1 },
                     Case { "1.02", "1.2", 0 },       // numeric value, not text
                     Case { "1.2a", "1.2", 0 },       // only leading digits count
                     Case { "1.x", "1.0", 0 },
                     Case { "1..2", "1.0.2", 0 },
                     Case { "", "0", 0 },
                     // Beyond 32 and 64 bits: compared by value, not wrapped.
                     Case { "4294967297", "1", 1 },
                     Case { "99999999999999999999", "99999999999999999998", 1 },
                     Case { "18446744073709551617", "1", 1 } })
    {
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which a sort or an update check in either
        // direction relies on; equal versions give 0 both ways.
        EXPECT_EQ (compareVersions (c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

} // namespace
