#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

namespace tl::update
{

// The release text of a feed is signed with the maker's RSA key (RSASSA-PKCS1-v1_5, SHA-256).
// A key text is the public exponent in hexadecimal, one comma, the modulus in hexadecimal.

// True when signatureText (hexadecimal, either case, surrounding white space allowed) is a valid
// signature of releaseText's UTF-8 bytes under keyText. Moduli below 2048 bits never verify.
bool verifyFeedSignature (const juce::String& releaseText,
                          const juce::String& signatureText,
                          const juce::String& keyText);

// The EMSA-PKCS1-v1_5 encoding of releaseText for the given modulus as an integer (the leading
// zero byte dropped): what a valid signature turns into. Zero when the modulus is too small to
// hold it with eight bytes of padding.
juce::BigInteger expectedSignatureBlock (const juce::String& releaseText, const juce::BigInteger& modulus);

} // namespace tl::update
