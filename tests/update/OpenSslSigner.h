#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>
#include <memory>

namespace tltest
{

// An RSA key made by the openssl command for one test run, in a temporary folder.
struct RsaTestKey
{
    int bits = 0;
    juce::String keyText;  // "exponent,modulus" in hexadecimal, as the feed check takes it
    juce::String modulusHex;
    juce::File privateKey;
};

// Signs texts the way the maker signs a feed (RSASSA-PKCS1-v1_5, SHA-256) with keys generated at
// run time. No private key lives in the repository.
class OpenSslSigner
{
public:
    static OpenSslSigner& instance();
    ~OpenSslSigner();

    bool isAvailable();

    // The key of the given size and slot, generated on first use; nullptr when openssl fails.
    const RsaTestKey* key (int bits, int slot = 0);

    // The signature of the text's UTF-8 bytes in lower-case hexadecimal; empty on failure.
    juce::String sign (const RsaTestKey& key, const juce::String& text);

private:
    OpenSslSigner();
    bool run (const juce::StringArray& arguments, juce::String* output = nullptr);

    juce::File folder;
    int availability = -1;
    int fileCounter = 0;
    std::map<std::pair<int, int>, std::unique_ptr<RsaTestKey>> keys;
};

// Windows under Wine has no openssl; there the signature tests are skipped. On Linux they must run.
#if JUCE_LINUX
 #define TL_REQUIRE_OPENSSL()                                                                    \
    if (! ::tltest::OpenSslSigner::instance().isAvailable())                                    \
        FAIL() << "the openssl command is required for the signature tests on Linux"
#else
 #define TL_REQUIRE_OPENSSL()                                                                    \
    if (! ::tltest::OpenSslSigner::instance().isAvailable())                                    \
        GTEST_SKIP() << "the openssl command is not available: signature tests skipped"
#endif

} // namespace tltest
