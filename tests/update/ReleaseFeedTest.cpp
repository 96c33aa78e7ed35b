/*
 * Checks parseReleaseFeed() from outside: a release text is written as JSON, signed, wrapped in an
 * envelope and parsed, and the result is compared field by field or expected to be refused. Most
 * cases go through read(), which signs whatever text it is given, so a refusal there points at the
 * release text and not at the signature. Tests about the signature or the envelope build the
 * envelope themselves. The helpers dereference the key that SetUp() fetched, so they depend on its
 * assertions having passed.
 */
#include "OpenSslSigner.h"
#include "update/ReleaseFeed.h"

#include <gtest/gtest.h>

namespace
{

using namespace tl::update;
using tltest::OpenSslSigner;

// 64 lower-case digits. Tests feed altered copies, in upper case, one digit short or starting with
// "g", and compare the stored hash with this one.
constexpr const char* goodHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Feeds signed with a key made for this run, read as the program reads them.
class ReleaseFeed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The macro fails or skips by returning from the function it stands in, so it belongs
        // directly in SetUp(). GoogleTest then leaves out the test body, and no test sees a null
        // key.
        TL_REQUIRE_OPENSSL();
        // The signer caches the key, so once it has been generated later tests in the same process
        // reuse it.
        key = OpenSslSigner::instance().key (3072);
        ASSERT_NE (key, nullptr);
    }

    // The release goes in as a string and not as a nested object. JSON escaping is undone by the
    // parser, which gives back exactly the characters that were signed.
    static juce::String envelope (const juce::String& releaseText, const juce::String& signature)
    {
        // The var made from this pointer below takes shared ownership of the object, so nothing
        // here deletes it.
        auto* object = new juce::DynamicObject();
        object->setProperty ("release", releaseText);
        object->setProperty ("signature", signature);
        // A member the feed format does not need, present in every envelope built here, so
        // accepted feeds also show that extra members do no harm.
        object->setProperty ("comment", "ignored");
        return juce::JSON::toString (juce::var (object), false);
    }

    juce::String signedFeed (const juce::String& releaseText)
    {
        auto signature = OpenSslSigner::instance().sign (*key, releaseText);
        // An empty signature would make the refusal tests pass for the wrong reason, so it is
        // reported here. EXPECT is used because ASSERT cannot return from a function that has a
        // result.
        EXPECT_TRUE (signature.isNotEmpty());
        return envelope (releaseText, signature);
    }

    std::optional<Release> read (const juce::String& releaseText, const juce::String& platform = "win")
    {
        return parseReleaseFeed (signedFeed (releaseText), platform, key->keyText);
    }

    // A release text with the given version, download entry and further members.
    static juce::String releaseWith (const juce::String& versionJson,
                                     const juce::String& winEntryJson = "\"https://example.com/setup.exe\"",
                                     const juce::String& extraMembers = {})
    {
        return "{\"version\":" + versionJson + ",\"downloads\":{\"win\":" + winEntryJson + "}"
               + (extraMembers.isEmpty() ? juce::String() : "," + extraMembers) + "}";
    }

    // Owned by the signer's cache, which outlives the fixture, so it is not deleted here.
    const tltest::RsaTestKey* key = nullptr;
};

TEST_F (ReleaseFeed, ReadsEveryFieldOfACompleteRelease)
{
    // Values are padded with spaces, the version has a leading "v" and the hash mixes cases. The
    // expectations below therefore cover the clean-up of each field as well as its reading.
    auto text = R"({
  "version": " v1.4.0 ",
  "released": " 2026-11-03T10:00:00Z ",
  "critical": true,
  "notesUrl": " https://example.com/notes/1.4.0 ",
  "notes": ["Faster analyser", "Safer updates"],
  "downloads": {
    "mac": {"url": "https://example.com/mac.pkg"},
    "win": {"url": " https://example.com/Tavorline-1.4.0-win.exe ",
            "sha256": " 0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef ",
            "size": 48213004}
  }
})";

    auto release = read (text);
    ASSERT_TRUE (release.has_value());
    EXPECT_EQ (release->version, "1.4.0");
    EXPECT_EQ (release->released, "2026-11-03T10:00:00Z");
    EXPECT_TRUE (release->critical);
    EXPECT_EQ (release->notesUrl, "https://example.com/notes/1.4.0");
    EXPECT_EQ (release->notes, juce::StringArray ({ "Faster analyser", "Safer updates" }));
    EXPECT_EQ (release->url, "https://example.com/Tavorline-1.4.0-win.exe");
    EXPECT_EQ (release->sha256, goodHash);
    EXPECT_EQ (release->size, 48213004);

    // The same feed for another platform key reads that entry.
    auto mac = read (text, "mac");
    // This entry has only an address, so its hash stays empty and is not borrowed from the "win"
    // entry.
    ASSERT_TRUE (mac.has_value());
    EXPECT_EQ (mac->url, "https://example.com/mac.pkg");
    EXPECT_EQ (mac->sha256, "");
}

TEST_F (ReleaseFeed, OptionalFieldsDefaultWhenAbsent)
{
    // The download entry is a plain address here, a form with no room for a hash or size.
    auto release = read (releaseWith ("\"2.0\""));
    ASSERT_TRUE (release.has_value());
    EXPECT_EQ (release->released, "");
    EXPECT_FALSE (release->critical);
    EXPECT_EQ (release->notesUrl, "");
    EXPECT_TRUE (release->notes.isEmpty());
    EXPECT_EQ (release->size, 0);
}

TEST_F (ReleaseFeed, TheSignatureCoversTheExactReleaseText)
{
    auto text = releaseWith ("\"1.4.0\"");
    auto signature = OpenSslSigner::instance().sign (*key, text);

    // The unchanged pair must pass first. Each refusal below then follows from the one thing it
    // changes: the text, the key or the lack of a key.
    EXPECT_TRUE (parseReleaseFeed (envelope (text, signature), "win", key->keyText).has_value());

    // The same content, re-serialised.
    auto reserialised = juce::JSON::toString (juce::JSON::parse (text), false);
    // Guards the next check: if the writer gave back identical text, the signature would rightly
    // match and nothing would be tested.
    ASSERT_NE (reserialised, text);
    EXPECT_FALSE (parseReleaseFeed (envelope (reserialised, signature), "win", key->keyText).has_value());

    // One digit changes and the text stays valid JSON with a valid version, so only the signature
    // can give it away.
    auto tampered = text.replace ("1.4.0", "9.4.0");
    EXPECT_FALSE (parseReleaseFeed (envelope (tampered, signature), "win", key->keyText).has_value());

    // A genuine key of another size that did not make this signature.
    auto other = OpenSslSigner::instance().key (2048);
    ASSERT_NE (other, nullptr);
    EXPECT_FALSE (parseReleaseFeed (envelope (text, signature), "win", other->keyText).has_value());
    EXPECT_FALSE (parseReleaseFeed (envelope (text, signature), "win", "").has_value());
}

TEST_F (ReleaseFeed, RefusesMalformedEnvelopes)
{
    auto text = releaseWith ("\"1.4.0\"");
    auto signature = OpenSslSigner::instance().sign (*key, text);
    // Turns the text into a JSON string literal, with quotes and escapes, so that it can be pasted
    // into the envelopes below.
    auto quoted = juce::JSON::toString (text);

    // Each entry breaks one thing: no input, no JSON, an array as the root, a missing release, a
    // missing signature, an empty signature, a missing closing brace, and a release given as an
    // object instead of a string. The last three carry parts that are otherwise right.
    for (auto& feed : juce::StringArray { juce::String(),
                                          "not json",
                                          "[" + quoted + "]",
                                          "{\"signature\":\"" + signature + "\"}",
                                          "{\"release\":" + quoted + "}",
                                          "{\"release\":" + quoted + ",\"signature\":\"\"}",
                                          "{\"release\":" + quoted + ",\"signature\":\"" + signature + "\"",
                                          "{\"release\":" + text + ",\"signature\":\"" + signature + "\"}" })
        EXPECT_FALSE (parseReleaseFeed (feed, "win", key->keyText).has_value()) << feed.substring (0, 60);

    // The same hand-built envelope without a defect is accepted, so the refusals above do not come
    // from the way it is pasted together.
    EXPECT_TRUE (parseReleaseFeed ("{\"release\":" + quoted + ",\"signature\":\"" + signature + "\"}",
                                   "win", key->keyText).has_value());
}

TEST_F (ReleaseFeed, RefusesSignedReleaseTextsThatAreNotObjects)
{
    // Each text is correctly signed, even the empty one, so what refuses it is its content.
    for (juce::String text : { "[1,2]", "\"1.0\"", "not json", "" })
        EXPECT_FALSE (read (text).has_value()) << text;
}

TEST_F (ReleaseFeed, RefusesDeeplyNestedTextsWithoutCrashing)
{
    // An unsigned envelope that would overflow JUCE's parser.
    EXPECT_FALSE (parseReleaseFeed (juce::String::repeatedString ("[", 65536), "win", key->keyText).has_value());

    // A correctly signed release text that would do the same once the signature has passed.
    auto deep = releaseWith ("\"1.0\"", "\"https://example.com/a\"",
                             "\"x\":" + juce::String::repeatedString ("[", 50000));
    // The brackets are never closed, so the text is no valid JSON either. What matters is that the
    // call returns at all instead of running out of stack.
    EXPECT_FALSE (read (deep).has_value());

    // Nesting within the bound is fine.
    auto moderate = releaseWith ("\"1.0\"", "\"https://example.com/a\"",
                                 "\"x\":" + juce::String::repeatedString ("[", 20) + juce::String::repeatedString ("]", 20));
    // The root object and 20 arrays make 21 levels. An unknown member nested this deep must not
    // cost the user the release.
    EXPECT_TRUE (read (moderate).has_value());
}

TEST_F (ReleaseFeed, VersionsFollowTheStrictGrammar)
{
    // versionJson is raw JSON, so the table can also hold versions that are not strings, such as
    // an object or an array.
    struct Case { const char* versionJson; const char* stored; };  // stored nullptr: refused

    // A refused version refuses the whole release. The accepted rows show what is stored:
    // surrounding space and one "V" go, while letter case and the empty part in "1..2" stay.
    // 4294967297 is 2^32 + 1 and would read as 1 in 32 bits.
    for (auto& c : { Case { "\" V2.0-beta.3 \"", "2.0-beta.3" },
                     Case { "\"1..2\"", "1..2" },
                     Case { "\"1.2.0-RC1\"", "1.2.0-RC1" },
                     Case { "\"123456789.0\"", "123456789.0" },
                     Case { "\"1.2.\"", nullptr },
                     Case { "\".1.2\"", nullptr },
                     Case { "\"1.x\"", nullptr },
                     Case { "\"\"", nullptr },
                     Case { "\"-beta\"", nullptr },
                     Case { "\"1.0-beta 2\"", nullptr },
                     Case { "\"1.0-$(id)\"", nullptr },
                     Case { "\"1.0-a`b`\"", nullptr },
                     Case { "\"1.0-beta-2\"", nullptr },
                     Case { "\"1.0-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"", nullptr },  // 33 characters
                     Case { "\"4294967297.0\"", nullptr },
                     Case { "{\"major\":1}", nullptr },
                     Case { "[\"1.0\"]", nullptr } })
    {
        auto release = read (releaseWith (c.versionJson));

        if (c.stored == nullptr)
        {
            EXPECT_FALSE (release.has_value()) << c.versionJson;
        }
        else
        {
            // ASSERT and not EXPECT, as the next line dereferences the optional.
            ASSERT_TRUE (release.has_value()) << c.versionJson;
            EXPECT_EQ (release->version, juce::String (c.stored));
        }
    }

    EXPECT_FALSE (read (R"({"downloads":{"win":"https://example.com/a"}})").has_value()) << "no version";
}

TEST_F (ReleaseFeed, NotesBecomeNonEmptyLines)
{
    // Notes never decide whether a release is accepted: every row expects a release, with an empty
    // list where the JSON is of no use.
    struct Case { const char* notesJson; juce::StringArray expected; };

    // In an array each item is trimmed, blank items are dropped, numbers and booleans become text
    // (true gives "1"), and nested objects or arrays are left out. A single string is split at
    // "\n", "\r\n" or "\r" and loses its blank lines, but an inner line keeps its indentation: "
    // indented second" stays as it is.
    for (auto& c : { Case { R"(["  First line ", "", "   ", "Second line"])", { "First line", "Second line" } },
                     Case { R"("First\n\n   \r\n  indented second\rthird")", { "First", "  indented second", "third" } },
                     Case { R"("  only one  ")", { "only one" } },
                     Case { R"([1.5, true, {"a":1}, ["x"], "kept"])", { "1.5", "1", "kept" } },
                     Case { R"({"a":"b"})", {} },
                     Case { R"("   ")", {} },
                     Case { "[]", {} },
                     Case { "null", {} } })
    {
        auto release = read (releaseWith ("\"1.0\"", "\"https://example.com/a\"",
                                          "\"notes\":" + juce::String (c.notesJson)));
        ASSERT_TRUE (release.has_value()) << c.notesJson;
        EXPECT_EQ (release->notes, c.expected) << c.notesJson;
    }
}

TEST_F (ReleaseFeed, DownloadEntriesInBothForms)
{
    struct Case
    {
        juce::String downloadsJson;
        bool accepted;
        juce::String url, sha256;
        juce::int64 size;
    };

    // Hashes are stored in lower case, so this one must come back equal to goodHash.
    auto upperHash = juce::String (goodHash).toUpperCase();

    // The address decides acceptance: without a usable https address the release is refused. A
    // malformed hash or a negative size only empties that field, so a hash one digit short gives
    // an accepted release with sha256 "". The scheme matches in either case, and the address keeps
    // its spelling.
    for (auto& c : { Case { R"({"win":" https://example.com/a.exe "})", true, "https://example.com/a.exe", "", 0 },
                     Case { R"({"win":"http://example.com/a.exe"})", false, {}, {}, 0 },
                     Case { R"({"win":"ftp://example.com/a.exe"})", false, {}, {}, 0 },
                     Case { R"({"win":{"url":"HTTPS://EXAMPLE.COM/A.EXE"}})", true, "HTTPS://EXAMPLE.COM/A.EXE", "", 0 },
                     Case { R"({"win":{"url":"https://e.com/a","sha256":")" + upperHash + "\"}}", true, "https://e.com/a", goodHash, 0 },
                     Case { R"({"win":{"url":"https://e.com/a","sha256":")" + juce::String (goodHash).dropLastCharacters (1) + "\"}}",
                            true, "https://e.com/a", "", 0 },
                     Case { R"({"win":{"url":"https://e.com/a","sha256":"g)" + juce::String (goodHash).substring (1) + "\"}}",
                            true, "https://e.com/a", "", 0 },
                     Case { R"({"win":{"url":"https://e.com/a","size":-5}})", true, "https://e.com/a", "", 0 },
                     Case { R"({"win":{"sha256":")" + juce::String (goodHash) + "\"}}", false, {}, {}, 0 },
                     Case { R"({"win":42})", false, {}, {}, 0 },
                     Case { R"({"win":["https://e.com/a"]})", false, {}, {}, 0 },
                     Case { R"({"mac":"https://e.com/a"})", false, {}, {}, 0 },
                     Case { R"("https://e.com/a")", false, {}, {}, 0 },
                     Case { R"(["https://e.com/a"])", false, {}, {}, 0 } })
    {
        // Built by hand because some rows replace the whole "downloads" value with a string or an
        // array, which releaseWith() cannot do.
        auto text = R"({"version":"1.0","downloads":)" + c.downloadsJson + "}";
        auto release = read (text);

        // For refused rows this is the whole check; their url, sha256 and size columns are not
        // looked at.
        ASSERT_EQ (release.has_value(), c.accepted) << c.downloadsJson;

        if (release.has_value())
        {
            EXPECT_EQ (release->url, c.url) << c.downloadsJson;
            EXPECT_EQ (release->sha256, c.sha256) << c.downloadsJson;
            EXPECT_EQ (release->size, c.size) << c.downloadsJson;
        }
    }

    EXPECT_FALSE (read (R"({"version":"1.0"})").has_value()) << "no downloads";
}

TEST_F (ReleaseFeed, SizesOutsideTheSixtyFourBitRangeReadAsZero)
{
    struct Case { const char* sizeJson; juce::int64 expected; };

    // Fractions are cut off, so 1024.75 gives 1024, and digits inside a string count as a number.
    // 9223372036854775808 is 2^63, one more than the type holds. 20000000000000000000 less 2^64 is
    // 1553255926290448384, which would look like a real size if it wrapped.
    for (auto& c : { Case { "48213004", 48213004 },
                     Case { "5000000000", 5000000000LL },
                     Case { "9223372036854775807", std::numeric_limits<juce::int64>::max() },
                     Case { "1024.75", 1024 },
                     Case { "\"2048\"", 2048 },
                     Case { "0", 0 },
                     Case { "0.5", 0 },
                     Case { "-5", 0 },
                     Case { "9223372036854775808", 0 },
                     Case { "20000000000000000000", 0 },  // would wrap to a positive size
                     Case { "1e19", 0 },
                     Case { "1e400", 0 },
                     Case { "-1e400", 0 },
                     Case { "\"99999999999999999999\"", 0 },
                     Case { "\"big\"", 0 },
                     Case { "null", 0 },
                     Case { "{}", 0 } })
    {
        // Uses the object form, the only one that can carry a size.
        auto release = read (releaseWith ("\"1.0\"", "{\"url\":\"https://e.com/a\",\"size\":" + juce::String (c.sizeJson) + "}"));
        // A size that cannot be used is no reason to refuse the release.
        ASSERT_TRUE (release.has_value()) << c.sizeJson;
        EXPECT_EQ (release->size, c.expected) << c.sizeJson;
    }
}

TEST_F (ReleaseFeed, UnsafeAddressesAreRefused)
{
    // The download address refuses the whole feed; the notes address is only dropped.
    for (auto* url : { "https://e.com/a b", "https://e.com/a\\\"b", "https://e.com/a'b", "https://e.com/`id`",
                       "https://e.com/$(id)", "https://e.com\\\\a", "https://e.com/\\a", "https://e.com/a\\u0001", "https://e.com/a\\nb",
                       "https://", "javascript:alert(1)" })
    {
        auto release = read (releaseWith ("\"1.0\"", "\"" + juce::String (url) + "\""));
        EXPECT_FALSE (release.has_value()) << url;

        // The same address moves to the notes while the download address is good, so the release
        // must survive with notesUrl empty.
        auto withNotes = read (releaseWith ("\"1.0\"", "\"https://e.com/a\"",
                                            "\"notesUrl\":\"" + juce::String (url) + "\""));
        ASSERT_TRUE (withNotes.has_value()) << url;
        EXPECT_EQ (withNotes->notesUrl, "") << url;
    }
}

TEST_F (ReleaseFeed, CriticalIsReadAsABoolean)
{
    struct Case { const char* json; bool critical; };

    // Besides true and false, the numbers 1 and 0 and the string "true" are converted, and null
    // counts as false.
    for (auto& c : { Case { "true", true }, Case { "false", false }, Case { "1", true },
                     Case { "0", false }, Case { "\"true\"", true }, Case { "null", false } })
    {
        auto release = read (releaseWith ("\"1.0\"", "\"https://e.com/a\"", "\"critical\":" + juce::String (c.json)));
        ASSERT_TRUE (release.has_value()) << c.json;
        EXPECT_EQ (release->critical, c.critical) << c.json;
    }
}

TEST_F (ReleaseFeed, TheBuiltInKeyDecidesWhichFeedsAreAccepted)
{
    // Signed with the run's own key, which is never the built-in one.
    auto feed = signedFeed (releaseWith ("\"1.0\""));

    // Without a built-in key every feed is refused; with the maker's key a feed signed by the
    // test key is refused too.
    EXPECT_FALSE (parseReleaseFeed (feed, platformName(), publicKey()).has_value());
    // Only the key differs from the call above, so the refusal there came from the key. The
    // release text offers just a "win" entry, so platformName() has to be "win" for this to pass.
    EXPECT_TRUE (parseReleaseFeed (feed, platformName(), key->keyText).has_value());
}

} // namespace
