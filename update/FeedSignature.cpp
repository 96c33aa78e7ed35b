/*
 * Checks an RSA signature (PKCS #1 v1.5 with SHA-256) over a release text. verifyFeedSignature
 * parses the hex key and signature, raises the signature to the public exponent, and compares the
 * result with the block that expectedSignatureBlock builds from the text. Malformed input gives
 * false.
 */
#include "FeedSignature.h"

namespace tl::update
{
namespace
{

// The DER prefix of a SHA-256 DigestInfo.
constexpr const char* sha256DigestInfoPrefix = "3031300d060960864801650304020105000420";

constexpr int minimumModulusBits = 2048;

} // namespace

juce::BigInteger expectedSignatureBlock (const juce::String& releaseText, const juce::BigInteger& modulus)
{
    auto highestBit = modulus.getHighestBit();

    // 1 + 8 + 1 + 19 + 32 bytes below a leading zero byte: 62 bytes at the least.
    if (highestBit + 8 < 496)
        return {};

    // Highest bit 2047 gives 256 bytes: the leading zero, 01, 202 times ff, 00, 19 prefix bytes
    // and 32 digest bytes.
    auto modulusBytes = (highestBit + 8) / 8;
    auto digest = juce::SHA256 (releaseText.toUTF8()).toHexString();

    juce::String hex;
    hex.preallocateBytes ((size_t) (2 * modulusBytes + 1));
    hex << "01" << juce::String::repeatedString ("ff", modulusBytes - 54) << "00"
        << sha256DigestInfoPrefix << digest;

    juce::BigInteger block;
    block.parseString (hex, 16);
    return block;
}

bool verifyFeedSignature (const juce::String& releaseText,
                          const juce::String& signatureText,
                          const juce::String& keyText)
{
    auto comma = keyText.indexOfChar (',');
    auto exponentText = (comma < 0 ? keyText : keyText.substring (0, comma)).trim();
    auto modulusText = (comma < 0 ? juce::String() : keyText.substring (comma + 1)).trim();
    auto signature = signatureText.trim().toLowerCase();

    // A key without a comma has an empty modulus and fails here. parseString skips characters that
    // are not hex digits, so the signature is checked beforehand.
    if (exponentText.isEmpty() || modulusText.isEmpty() || signature.isEmpty()
        || ! signature.containsOnly ("0123456789abcdef"))
        return false;

    juce::BigInteger exponent, modulus, value;
    exponent.parseString (exponentText, 16);
    modulus.parseString (modulusText, 16);
    value.parseString (signature, 16);

    // A "-" in the key text would make a negative number; no real key has one.
    if (exponent.isNegative() || modulus.isNegative())
        return false;

    // getHighestBit counts from zero, so a 2048-bit modulus gives 2047.
    if (modulus.getHighestBit() < minimumModulusBits - 1 || exponent.isZero() || value.isZero()
        || value.compare (modulus) >= 0)
        return false;

    auto expected = expectedSignatureBlock (releaseText, modulus);

    if (expected.isZero())
        return false;

    // Replaces value with its power modulo the modulus; comparing the whole block then covers
    // padding, prefix and digest at once.
    value.exponentModulo (exponent, modulus);
    return value == expected;
}

} // namespace tl::update
