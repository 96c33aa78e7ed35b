/*
 * Tests the guard that checks JSON text before JUCE parses it: guardedJsonText gives back the text
 * or nothing, and parseGuardedJson fills a var from text that passes. Nesting is tried at the
 * bound and one past it, and with brackets inside and outside strings. Further tests compare
 * accepted documents with a direct JUCE parse and cover huge numbers and malformed texts.
 */
#include "update/GuardedJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace tl::update;

juce::String nested (const juce::String& open, const juce::String& close, int depth)
{
    return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
}

TEST (GuardedJson, AcceptsNestingUpToTheBoundAndRefusesDeeper)
{
    EXPECT_TRUE (guardedJsonText (nested ("[", "]", maxJsonNesting)).has_value());
    EXPECT_FALSE (guardedJsonText (nested ("[", "]", maxJsonNesting + 1)).has_value());

    // Objects and arrays count alike.
    auto mixed = [] (int depth)
    {
        juce::String text;
        // Even levels open an object, odd ones an array, and the second loop closes them from the
        // innermost out: depth 3 gives {"k":[{"k":1}]}. The 1 is needed because an innermost
        // object would otherwise lack a value.
        for (int i = 0; i < depth; ++i)
            text << (i % 2 == 0 ? "{\"k\":" : "[");
        text << "1";
        for (int i = depth; --i >= 0;)
            text << (i % 2 == 0 ? "}" : "]");
        return text;
    };

    juce::var parsed;
    EXPECT_TRUE (parseGuardedJson (mixed (maxJsonNesting), parsed));
    EXPECT_TRUE (parsed.isObject());
    // The same var still holds the object from the call above, so this also shows that a refusal
    // clears an earlier result.
    EXPECT_FALSE (parseGuardedJson (mixed (maxJsonNesting + 1), parsed));
    EXPECT_TRUE (parsed.isVoid());
}

TEST (GuardedJson, RefusesHostileNestingWithoutCrashing)
{
    // Each of these would overflow the stack inside juce::JSON::parse.
    for (auto& text : { juce::String::repeatedString ("[", 65536),
                        juce::String::repeatedString ("{\"a\":", 20000),
                        "{\"release\":" + juce::String::repeatedString ("[", 100000),
                        // JUCE reads the character after "-" as a digit, so this quote opens no
                        // string for it and the brackets after it are real.
                        "[-\", " + juce::String::repeatedString ("[", 100000),
                        // An escaped backslash ends the string; the brackets after it are real.
                        "[\"\\\\\", " + juce::String::repeatedString ("[", 100000) })
    {
        juce::var parsed;
        // The message shows only the first 24 characters, since these texts run to 65,536
        // characters and more.
        EXPECT_FALSE (parseGuardedJson (text, parsed)) << text.substring (0, 24);
    }
}

TEST (GuardedJson, BracketsInsideStringsDoNotCount)
{
    // These are 400 opening brackets without a closing one, so counting them as structure would
    // leave each document unbalanced.
    auto brackets = juce::String::repeatedString ("[{", 200);

    for (auto& text : { "{\"notes\":\"" + brackets + "\"}",
                        "[\"\\\"" + brackets + "\"]",      // an escaped quote keeps the string open
                        "['" + brackets + "']",            // JUCE also reads single-quoted strings
                        "[\"\\u005b" + brackets + "\"]" })
    {
        juce::var parsed;
        EXPECT_TRUE (parseGuardedJson (text, parsed)) << text.substring (0, 24);
    }
}

TEST (GuardedJson, PassesOrdinaryDocumentsThroughUnchanged)
{
    for (juce::String text : { R"({"release":"{\"version\":\"1.0\"}","signature":"ab"})",
                               R"({ "a" : [ 1, -2, 3.5, -4.25e-3, 1E5, 0, true, false, null ], "b": {} })",
                               R"([ "x\ty\n\u00e9", 'single', [] ])",
                               R"({"trailing":[1,2,],"ok":1,})",
                               "{\"a\":1} trailing text JUCE ignores",
                               R"({"big":9223372036854775807,"small":-9223372036854775807})" })
    {
        auto checked = guardedJsonText (text);
        ASSERT_TRUE (checked.has_value()) << text;
        EXPECT_EQ (*checked, text);

        juce::var ours, direct;
        ASSERT_TRUE (parseGuardedJson (text, ours));
        ASSERT_TRUE (juce::JSON::parse (text, direct).wasOk());
        // Both results are compared as one-line text, because vars holding objects compare by
        // identity and two separate parses give different objects.
        EXPECT_EQ (juce::JSON::toString (ours, true), juce::JSON::toString (direct, true));
    }
}

TEST (GuardedJson, NumbersBeyondSixtyFourBitsBecomeInfinite)
{
    // In wrapping 64-bit arithmetic "a" would come out as -10 and "b", which is -(2^64 + 1), as
    // -1. "c" has 2000 digits before the point, beyond even a double's range. "d" is the largest
    // int64 and has to stay an exact integer.
    juce::var parsed;
    ASSERT_TRUE (parseGuardedJson (R"({"a":92233720368547758070,"b":-18446744073709551617,"c":)"
                                   + juce::String::repeatedString ("9", 2000) + ".5,\"d\":9223372036854775807}",
                                   parsed));

    EXPECT_TRUE (parsed["a"].isDouble());
    EXPECT_TRUE (std::isinf ((double) parsed["a"]) && (double) parsed["a"] > 0);
    EXPECT_TRUE (std::isinf ((double) parsed["b"]) && (double) parsed["b"] < 0);
    EXPECT_TRUE (std::isinf ((double) parsed["c"]));
    EXPECT_TRUE (parsed["d"].isInt64());
    EXPECT_EQ ((juce::int64) parsed["d"], std::numeric_limits<juce::int64>::max());
}

TEST (GuardedJson, RefusesMalformedAndUnsafeTexts)
{
    for (juce::String text : { "", "   ", "1", "\"text\"", "[", "{", "{\"a\" 1}", "{\"a\":}", "{'a':1}",
                               "[-]", "[- x]", "[1.]", "[.5]", "[1e]", "[1e+]", "[01x]", "[tru]",
                               "[nul]", "[\"open]", "[\"bad \\u12g4\"]", "[\"nul \\u0000\"]",
                               "[1e1234567890]", "[1, 2", "[1 2]" })
        EXPECT_FALSE (guardedJsonText (text).has_value()) << text;
}

} // namespace
