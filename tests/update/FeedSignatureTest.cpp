/*
 * Tests RSA signature checking in two steps. The padded digest block is first compared with the
 * PKCS #1 layout, using made-up moduli, so those tests need no key. The fixture then takes keys of
 * three sizes from the shared OpenSslSigner before each of its tests, signs a text and hands text,
 * signature and key text to verifyFeedSignature. The table tests put altered texts beside valid
 * ones, so a checker that refuses everything fails too.
 */
#include "OpenSslSigner.h"
#include "update/FeedSignature.h"

#include <gtest/gtest.h>

namespace
{

using namespace tl::update;
using tltest::OpenSslSigner;

// SHA-256 of "abc" (FIPS 180-2 test vector).
constexpr const char* abcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

juce::BigInteger powerOfTwo (int bit)
{
    juce::BigInteger value;
    value.setBit (bit);
    return value;
}

TEST (SignatureBlock, IsThePkcs1EncodingOfTheDigest)
{
    // A 3072-bit modulus: 384 bytes, 330 of them padding.
    auto block = expectedSignatureBlock ("abc", powerOfTwo (3071) + 12345);
    auto hex = block.toString (16);

    // The 384 bytes are 00 01, 330 times ff, a 00 separator, 19 bytes of DER header naming SHA-256
    // and the 32-byte digest. toString drops leading zeros, so 00 01 shows up as a single "1".
    EXPECT_EQ (hex, "1" + juce::String::repeatedString ("ff", 330) + "00"
                        + "3031300d060960864801650304020105000420" + abcDigest);
}

TEST (SignatureBlock, NeedsRoomForEightPaddingBytes)
{
    struct Case { juce::BigInteger modulus; int paddingBytes; };  // -1: too small

    // Everything but the padding takes 54 bytes (2 + 1 + 19 + 32), so 61 bytes leave 7 for
    // padding, one too few, while 62 leave exactly 8 and 256 leave 202.
    for (auto& c : { Case { {}, -1 },
                     Case { powerOfTwo (487), -1 },   // 61 bytes
                     Case { powerOfTwo (488), 8 },    // 62 bytes
                     Case { powerOfTwo (2047), 202 } })
    {
        auto block = expectedSignatureBlock ("abc", c.modulus);

        if (c.paddingBytes < 0)
        {
            EXPECT_TRUE (block.isZero()) << c.modulus.getHighestBit();
            continue;
        }

        auto hex = block.toString (16);
        EXPECT_TRUE (hex.startsWith ("1" + juce::String::repeatedString ("ff", c.paddingBytes) + "00"))
            << c.modulus.getHighestBit();
        EXPECT_TRUE (hex.endsWith (abcDigest));
        // RSA results are reduced below the modulus, so a block at or above it could never be
        // matched; the leading 00 byte keeps it under.
        EXPECT_LT (block.compare (c.modulus), 0);
    }
}

class FeedSignature : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TL_REQUIRE_OPENSSL();

        key3072 = OpenSslSigner::instance().key (3072);
        key2048 = OpenSslSigner::instance().key (2048);
        key1024 = OpenSslSigner::instance().key (1024);
        // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
        // the keys without checking them for null.
        ASSERT_NE (key3072, nullptr);
        ASSERT_NE (key2048, nullptr);
        ASSERT_NE (key1024, nullptr);
    }

    juce::String sign (const tltest::RsaTestKey* key, const juce::String& text)
    {
        auto signature = OpenSslSigner::instance().sign (*key, text);
        // EXPECT, because ASSERT macros need a function returning void. A failed signing is
        // reported, but the empty text still goes on to the caller.
        EXPECT_TRUE (signature.isNotEmpty());
        return signature;
    }

    const juce::String releaseText { R"({"version":"1.4.0","downloads":{"win":"https://example.com/a.exe"}})" };
    const tltest::RsaTestKey* key3072 = nullptr;
    const tltest::RsaTestKey* key2048 = nullptr;
    const tltest::RsaTestKey* key1024 = nullptr;
};

TEST_F (FeedSignature, AcceptsKeysOfAtLeast2048Bits)
{
    EXPECT_TRUE (verifyFeedSignature (releaseText, sign (key3072, releaseText), key3072->keyText));
    EXPECT_TRUE (verifyFeedSignature (releaseText, sign (key2048, releaseText), key2048->keyText));

    // Correctly signed, but the key is too weak to trust.
    EXPECT_FALSE (verifyFeedSignature (releaseText, sign (key1024, releaseText), key1024->keyText));
}

TEST_F (FeedSignature, CoversTheExactUtf8Bytes)
{
    // The dash is three bytes in UTF-8 (e2 80 94) and the accented e two (c3 a9), so signer and
    // verifier agree only if both hash the same encoding.
    auto text = juce::String (juce::CharPointer_UTF8 ("{\"notes\":\"Smoother de-esser \xe2\x80\x94 caf\xc3\xa9\"}"));
    auto signature = sign (key3072, text);

    EXPECT_TRUE (verifyFeedSignature (text, signature, key3072->keyText));
    EXPECT_FALSE (verifyFeedSignature (text + " ", signature, key3072->keyText));
    EXPECT_FALSE (verifyFeedSignature (text.replace ("de-esser", "de-esses"), signature, key3072->keyText));
}

TEST_F (FeedSignature, RefusesSignaturesThatDoNotMatch)
{
    auto good = sign (key3072, releaseText);

    // The new last digit is certain to differ while the length stays the same: 0 becomes 1, any
    // other digit becomes 0.
    auto flipped = good.substring (0, good.length() - 1)
                   + (good.getLastCharacter() == '0' ? "1" : "0");

    EXPECT_FALSE (verifyFeedSignature (releaseText, flipped, key3072->keyText));
    EXPECT_FALSE (verifyFeedSignature (releaseText, sign (key2048, releaseText), key3072->keyText))
        << "a signature from another key";
    EXPECT_FALSE (verifyFeedSignature (releaseText, good, key2048->keyText));
}

TEST_F (FeedSignature, ReadsTheSignatureTextStrictly)
{
    auto good = sign (key3072, releaseText);
    auto& key = key3072->keyText;

    juce::BigInteger modulus;
    modulus.parseString (key3072->modulusHex, 16);
    // A signature must be below the modulus. The modulus itself reduces to 0 and the next number
    // to 1, which makes them the out-of-range partners of the "zero" and "one" rows.
    auto modulusPlusOne = modulus + 1;

    struct Case { juce::String signature; bool valid; const char* what; };

    // Outer white space, letter case and leading zeros leave the number unchanged and are
    // accepted. The padded zero has 768 digits, the full 384 bytes of a 3072-bit signature, so its
    // length looks right.
    for (auto& c : { Case { good, true, "as made" },
                     Case { "  " + good.toUpperCase() + "\r\n", true, "upper case with white space" },
                     Case { "000" + good, true, "leading zeros" },
                     Case { "0x" + good, false, "hexadecimal prefix" },
                     Case { good.substring (0, 10) + " " + good.substring (10), false, "inner space" },
                     Case { good.replaceSection (4, 1, "g"), false, "non-hex character" },
                     Case { "", false, "empty" },
                     Case { "0", false, "zero" },
                     Case { juce::String::repeatedString ("0", 768), false, "zero, padded" },
                     Case { "1", false, "one" },
                     Case { key3072->modulusHex, false, "the modulus" },
                     Case { modulusPlusOne.toString (16), false, "above the modulus" },
                     Case { "-" + good, false, "negative" } })
        EXPECT_EQ (verifyFeedSignature (releaseText, c.signature, key), c.valid) << c.what;
}

TEST_F (FeedSignature, RefusesMalformedKeyTexts)
{
    auto good = sign (key3072, releaseText);
    auto exponent = key3072->keyText.upToFirstOccurrenceOf (",", false, false);
    auto& modulus = key3072->modulusHex;

    struct Case { juce::String key; bool valid; const char* what; };

    // The signature is good in each row, so the result depends on the key text alone. The first
    // row shows that the separated parts still verify once joined again.
    for (auto& c : { Case { "  " + exponent + " , " + modulus.toUpperCase() + "\n", true, "padded, upper case" },
                     Case { exponent + modulus, false, "no comma" },
                     Case { modulus, false, "modulus only" },
                     Case { "," + modulus, false, "empty exponent" },
                     Case { exponent + ",", false, "empty modulus" },
                     Case { "0," + modulus, false, "zero exponent" },
                     Case { "-" + exponent + "," + modulus, false, "negative exponent" },
                     Case { "", false, "empty" } })
        EXPECT_EQ (verifyFeedSignature (releaseText, good, c.key), c.valid) << c.what;
}

} // namespace
