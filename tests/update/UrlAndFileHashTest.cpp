/*
 * Checks the building blocks around a feed: which addresses and hash texts are acceptable, how a
 * file is hashed, and what form the built-in platform name and key have. The address and hash text
 * checks are tables over pure functions. The file hashes need real files, so a fixture gives each
 * of those tests a temporary folder of its own and removes it afterwards.
 */
#include "update/ReleaseFeed.h"

#include <gtest/gtest.h>

namespace
{

using namespace tl::update;

TEST (SecureUrl, NeedsTheHttpsSchemeAndOneMoreCharacter)
{
    struct Case { juce::String url; bool secure; };

    // The prefix has 8 characters and at least one must follow; the "é" row shows that characters
    // count, not bytes. Nothing is trimmed here, so a leading space is refused and callers have to
    // trim first.
    for (auto& c : { Case { "https://example.com/Tavorline-1.4.0-win.exe?x=1&y=2#top", true },
                     Case { "HTTPS://EXAMPLE.COM", true },
                     Case { "https://a", true },                   // 9 characters
                     Case { "https://", false },                   // the prefix alone
                     Case { juce::String (juce::CharPointer_UTF8 ("https://\xc3\xa9")), true },  // 9 characters, 10 bytes
                     Case { "http://example.com", false },
                     Case { " https://example.com", false },
                     Case { "file:///etc/passwd", false },
                     Case { "", false } })
        EXPECT_EQ (isSecureUrl (c.url), c.secure) << c.url;
}

// Each character stands between "a" and "b", so it cannot escape notice by being trimmed from an
// end. The list goes beyond ASCII because Unicode has spaces and line breaks of its own, such as
// U+00A0 and U+2028. A failure prints the character's number, since many of them are invisible.
TEST (SecureUrl, RefusesCharactersAShellOrBrowserCouldMisread)
{
    // "<" and ">" too: the platform layer's browser check refuses them, so such a link would
    // show and then do nothing.
    for (auto& inner : juce::StringArray { " ", "\t", "\n", "\r", "\"", "'", "`", "$", "\\", "<", ">",
                                           juce::String::charToString (1), juce::String::charToString (0x1b),
                                           juce::String::charToString (0x7f), juce::String::charToString (0x85),
                                           juce::String::charToString (0xa0), juce::String::charToString (0x2028),
                                           juce::String::charToString (0x3000) })
        EXPECT_FALSE (isSecureUrl ("https://example.com/a" + inner + "b"))
            << "character " << (int) inner[0];
}

TEST (Sha256Hex, IsExactlySixtyFourLowerCaseDigits)
{
    juce::String hash ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    struct Case { juce::String text; bool valid; };

    // The rows with a space or "g" in front first drop a digit, so the length stays 64 and only
    // the character check can refuse them. Upper case is refused as well, so a hash must be
    // lowered before it gets here.
    for (auto& c : { Case { hash, true },
                     Case { hash.toUpperCase(), false },
                     Case { hash.dropLastCharacters (1), false },
                     Case { hash + "0", false },
                     Case { " " + hash.substring (1), false },
                     Case { "g" + hash.substring (1), false },
                     Case { "", false } })
        EXPECT_EQ (isSha256Hex (c.text), c.valid) << c.text;
}

class FileSha256 : public ::testing::Test
{
protected:
    // getNonexistentChildFile() only picks a free name; the folder itself is made here, and a
    // failure keeps the test body from running.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tavorline-hash-" + juce::String::toHexString (juce::Random().nextInt64()),
                                                     "", false) };
};

TEST_F (FileSha256, HashesTheWholeContent)
{
    auto abc = folder.getChildFile ("abc.bin");
    ASSERT_TRUE (abc.replaceWithData ("abc", 3));
    EXPECT_EQ (fileSha256 (abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Made with create(), because replaceWithData() with no bytes would delete the file instead.
    auto empty = folder.getChildFile ("empty.bin");
    ASSERT_TRUE (empty.create().wasOk());
    EXPECT_EQ (fileSha256 (empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // One million "a" (FIPS 180-2), spanning many read blocks.
    auto million = folder.getChildFile ("million.bin");
    // A MemoryBlock of a given size starts with undefined content, hence the fill.
    juce::MemoryBlock data (1000000);
    data.fillWith ('a');
    ASSERT_TRUE (million.replaceWithData (data.getData(), data.getSize()));
    EXPECT_EQ (fileSha256 (million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST_F (FileSha256, IsEmptyForFoldersAndMissingFiles)
{
    // The result is an empty string and not the hash of zero bytes, so a caller can tell a missing
    // file from an empty one.
    EXPECT_EQ (fileSha256 (folder), "");
    EXPECT_EQ (fileSha256 (folder.getChildFile ("missing.exe")), "");
    EXPECT_EQ (fileSha256 (juce::File()), "");
}

TEST (BuiltInSettings, PlatformKeyAndKeyText)
{
    EXPECT_EQ (platformName(), "win");
    // The key text must carry no surrounding white space. An empty key passes this too.
    EXPECT_EQ (publicKey(), publicKey().trim());

    // A built-in key has the stated form: hexadecimal exponent, one comma, 3072-bit modulus.
    if (publicKey().isNotEmpty())
    {
        // Four bits to a digit, so 3072 bits make 768 digits; a shorter modulus or one with
        // leading zeros dropped fails here.
        auto modulus = publicKey().fromFirstOccurrenceOf (",", false, false);
        EXPECT_EQ (modulus.length(), 768);
        EXPECT_TRUE (publicKey().containsOnly ("0123456789abcdefABCDEF,"));
    }
}

} // namespace
