/*
 * Checks the code that stands between outside text and the JUCE classes that would read it. Byte
 * strings and number texts go through small helpers, whose answer is a value, a fallback or an
 * empty optional. The XML guard is tested with a list of texts it must accept and a list it must
 * refuse, which meet at the depth limit maxXmlDepth. The last test runs the full circle, from a
 * preset through XML text, guard and parser back to the same strings.
 */
#include "engine/OutsideText.h"
#include "engine/XmlGuard.h"
#include "engine/presets/PresetDocument.h"

#include <gtest/gtest.h>

using namespace tl;

namespace
{
bool valid (const std::string& bytes)
{
    return isValidUtf8 (bytes.data(), bytes.size());
}

juce::String nested (int depth)
{
    // Depth counts the elements open at the innermost point: depth 2 gives two opening tags
    // followed by two closing ones.
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}
} // namespace

TEST (OutsideText, Utf8IsCheckedOverItsByteLength)
{
    EXPECT_TRUE (valid (""));
    EXPECT_TRUE (valid ("plain"));
    EXPECT_TRUE (valid ("Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4"));

    // Cut-off sequences, stray continuation bytes, a five-byte form, a value above U+10FFFF,
    // overlong forms and a surrogate. Two literals are split because a hex escape would otherwise
    // take the following b or A as another digit.
    for (const std::string bad : { "\xc3", "ab\xe2\x82", "\xf0\x9f\x8e", "\x80", "a\xbf" "b", "\xc3" "A",
                                   "\xf8\x88\x80\x80\x80", "\xf4\x90\x80\x80", "\xff",
                                   "\xc0\x80", "\xe0\x80\xaf", "\xf0\x80\x80\xaf", "\xed\xa0\x80" })
        EXPECT_FALSE (valid (bad)) << juce::String::toHexString (bad.data(), (int) bad.size());

    // A sequence cut off by the byte count is refused even when valid bytes follow in memory.
    const std::string euro = "\xe2\x82\xac";
    EXPECT_FALSE (isValidUtf8 (euro.data(), 2));

    // Strings end at a zero byte: what follows is never read, and never copied.
    const std::string zero ("ab\0\xff", 4);
    ASSERT_TRUE (stringFromUtf8 (zero.data(), zero.size()).has_value());
    EXPECT_EQ (*stringFromUtf8 (zero.data(), zero.size()), "ab");
    EXPECT_FALSE (stringFromUtf8 ("ab\xe2\x82", 4).has_value());
    // A null pointer is accepted with length zero and gives an empty string, not an empty
    // optional.
    EXPECT_EQ (*stringFromUtf8 (nullptr, 0), "");

    // What JUCE's clipboard code makes of bytes it did not check.
    EXPECT_FALSE (hasValidUtf8 (juce::String::fromUTF8 ("chain \xe2\x82", 8)));
    EXPECT_TRUE (hasValidUtf8 (juce::String::fromUTF8 ("chain \xe2\x82\xac", 9)));
}

TEST (OutsideText, NumbersThatNoDoubleHoldsAreRefused)
{
    struct Case { const char* text; bool finite; double value; };
    // Text without a number counts as 0, and a tail such as dB is ignored. A result too small for
    // a double becomes 0, but an exponent as huge as the one in -1e-4000030517 is refused whatever
    // its sign.
    const Case cases[] = {
        { "1.5", true, 1.5 },
        { "  -2e3 dB", true, -2000 },
        { "+.25", true, 0.25 },
        { "loud", true, 0 },
        { "0.5e+00000000000000000003", true, 500 },     // leading zeros are not digits that count
        { "1e-0400", true, 0 },
        { "1e308", true, 1e308 },
        { "nan", false, 0 },
        { "-inf", false, 0 },
        { "1e999", false, 0 },
        { "1e4000030517", false, 0 },
        { "-1e-4000030517", false, 0 },
        { "2E99999", false, 0 },
    };
    for (auto& c : cases)
    {
        const auto v = readFiniteNumber (c.text);
        ASSERT_EQ (v.has_value(), c.finite) << c.text;
        if (c.finite)
            EXPECT_DOUBLE_EQ (*v, c.value) << c.text;
    }

    // 1001 ones are about 1.1e1000, past the largest double near 1.8e308. The long fraction below
    // is about 1e-901, too small for a double, yet it must still give a value.
    EXPECT_FALSE (readFiniteNumber (juce::String::repeatedString ("1", 1001)).has_value());
    EXPECT_TRUE (readFiniteNumber ("0." + juce::String::repeatedString ("0", 900) + "1").has_value());

    struct IntCase { const char* text; int value; };
    // The fallback -1 replaces numbers of ten significant digits, even 1234567890, which an int
    // could hold. Leading zeros do not count, and text without a number gives 0, not the fallback.
    const IntCase ints[] = { { "7", 7 }, { " -12 tail", -12 }, { "123456789", 123456789 }, { "00000000000042", 42 },
                             { "-2147483648", -1 }, { "4294967296", -1 }, { "1234567890", -1 }, { "x", 0 } };
    for (auto& c : ints)
        EXPECT_EQ (readInt (c.text, -1), c.value) << c.text;
}

TEST (XmlGuard, AcceptsWhatJuceReadsAndOurWritersProduce)
{
    const juce::String accepted[] = {
        "<a/>",
        "  <?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<a x='1' y=\"&lt;&amp;&#233;&#x1F3A4;\"/>",
        "<?xml version=\"1.0\"?><!-- c --><a name=\"a/>b\"><![CDATA[<<<]]><b/>text &gt; more<!-- <c> --></a>",
        "<a <!-- \" --> b=\"1\"><c/></a>",      // JUCE skips comments between attributes
        "<a></a> trailing <?x?> text JUCE never reads",
        nested (maxXmlDepth),
    };
    for (auto& text : accepted)
    {
        EXPECT_TRUE (isSafeXmlText (text)) << text;
        EXPECT_NE (juce::XmlDocument::parse (text), nullptr) << text;
    }

    const auto inStartTag = juce::XmlDocument::parse ("<a <!-- \" --> b=\"1\"><c/></a>");
    EXPECT_EQ (inStartTag->getStringAttribute ("b"), "1");
    EXPECT_NE (inStartTag->getChildByName ("c"), nullptr);
}

TEST (XmlGuard, RefusesWhatJuceCanNotReadSafely)
{
    // The nested entry is one level deeper than the deepest accepted text. In the 300-fold entry
    // the closing tags sit inside comments, so every repeat opens another level.
    const juce::String refused[] = {
        "",
        "no markup",
        "<a><?x?>b</a>",                                          // JUCE loops for ever
        "<?xml version=\"1.0\"?><?other?><a/>",
        "<a <?x \" ?> b=\"1\"/>",
        "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a x=\"&e;\"/>",      // JUCE recurses expanding it
        "<a>&<b><b><b>;</a>",                                     // JUCE parses an unknown entity's name as markup
        "<a x=\"&e;\"/>",
        "<a x=\"&#0;\"/>",
        "<a x=\"&#xD800;\"/>",
        "<a x=\"&#x110000;\"/>",
        "<a x=\"&#12a;\"/>",
        "<a x=\"&#x;\"/>",
        nested (maxXmlDepth + 1),
        "<a <!-- \" -->>" + juce::String::repeatedString ("<a>", 20000),
        juce::String::repeatedString ("<a><!-- </a> -->", 300),
        "<a><!-- never closed </a>",
        "<a x=\"1\" y=\"2\" x=\"3\"/>",                         // a value tree would read 1 and write back 3
        "<a><b id=\"in_gain\" id=\"out_gain\"/></a>",
        "<a x=1/>",
        "<a x/>",
        "< a/>",
        "<a><!b/></a>",
        "<a><b></a>",
        "<a x=\"unterminated/>",
        juce::String::fromUTF8 ("<a x=\"\xe2\x82\"/>", 9),
    };
    // One entry holds 20000 tags, so the failure message shows the first 80 characters.
    for (auto& text : refused)
        EXPECT_FALSE (isSafeXmlText (text)) << text.substring (0, 80);
}

TEST (XmlGuard, EveryNameOurWritersStoreReadsBack)
{
    // Holds the ASCII characters 1 to 127, control characters, quotes and angle brackets included.
    // Zero is left out because it would end the string.
    juce::String name;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        name += juce::String::charToString (c);
    name += juce::String::fromUTF8 (" <?x?> <!DOCTYPE a> &e; ]]> --> Caf\xc3\xa9 \xf0\x9f\x8e\xa4");

    PresetInfo info;
    info.name = name;
    info.note = name;
    info.tags = { name };
    const auto xml = createPresetXml (Settings(), info);

    // The wrapped and the single-line layout must both bring back the line breaks and tabs inside
    // the name unchanged.
    for (const auto& text : { xml->toString(), xml->toString (juce::XmlElement::TextFormat().singleLine()) })
    {
        EXPECT_TRUE (isSafeXmlText (text));
        const auto back = parseXmlText (text);
        ASSERT_NE (back, nullptr);
        EXPECT_EQ (back->getStringAttribute ("name"), name);
        EXPECT_EQ (back->getStringAttribute ("note"), name);
    }
}
