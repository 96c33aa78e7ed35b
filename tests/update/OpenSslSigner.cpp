/*
 * Drives the openssl command as a child process to make RSA keys and to sign texts with them. One
 * process-wide instance owns a temporary folder with a random name, which holds the key, message
 * and signature files, and a cache of the keys made so far. The first probe for openssl also
 * creates that folder, so key() passes through isAvailable() before it writes there. sign() makes
 * no probe of its own and relies on a key that came from key().
 */
#include "OpenSslSigner.h"

namespace tltest
{

OpenSslSigner& OpenSslSigner::instance()
{
    static OpenSslSigner signer;
    return signer;
}

OpenSslSigner::OpenSslSigner()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  // Random, so that test processes running side by side never share keys.
                  .getNonexistentChildFile ("tavorline-signing-" + juce::String::toHexString (juce::Random().nextInt64()),
                                            "", false))
{
}

OpenSslSigner::~OpenSslSigner()
{
    // The folder exists only after a successful probe, so a run without openssl has nothing to
    // delete.
    if (folder.isDirectory())
        folder.deleteRecursively();
}

bool OpenSslSigner::run (const juce::StringArray& arguments, juce::String* output)
{
    juce::ChildProcess process;

    if (! process.start (arguments, juce::ChildProcess::wantStdOut))
        return false;

    // Read before waiting: a child that fills the pipe while nobody reads would block and never
    // exit.
    auto text = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (120000))
    {
        process.kill();
        return false;
    }

    if (process.getExitCode() != 0)
        return false;

    // After a failure *output keeps its old value, so callers look at the result first.
    if (output != nullptr)
        *output = text;

    return true;
}

bool OpenSslSigner::isAvailable()
{
    // -1 means not probed yet. Either outcome is remembered, so a missing openssl is looked for
    // only once.
    if (availability < 0)
    {
        juce::String version;
        availability = run ({ "openssl", "version" }, &version) && version.isNotEmpty()
                       && folder.createDirectory().wasOk()
                           ? 1 : 0;
    }

    return availability == 1;
}

const RsaTestKey* OpenSslSigner::key (int bits, int slot)
{
    // operator[] inserts a null entry for a new pair. A failure below leaves it null, and the next
    // call tries again.
    auto& entry = keys[{ bits, slot }];

    if (entry != nullptr)
        return entry.get();

    if (! isAvailable())
        return nullptr;

    auto pem = folder.getChildFile ("key-" + juce::String (bits) + "-" + juce::String (slot) + ".pem");
    juce::String modulusLine, details;

    if (! run ({ "openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt",
                 "rsa_keygen_bits:" + juce::String (bits), "-out", pem.getFullPathName() })
        || ! run ({ "openssl", "rsa", "-in", pem.getFullPathName(), "-noout", "-modulus" }, &modulusLine)
        || ! run ({ "openssl", "rsa", "-in", pem.getFullPathName(), "-noout", "-text" }, &details))
        return nullptr;

    // "Modulus=C0FFEE..." and "publicExponent: 65537 (0x10001)".
    auto modulus = modulusLine.fromFirstOccurrenceOf ("Modulus=", false, false).trim();
    // From "publicExponent: 65537 (0x10001)" this keeps "10001".
    auto exponent = details.fromFirstOccurrenceOf ("publicExponent:", false, false)
                        .fromFirstOccurrenceOf ("(0x", false, false)
                        .upToFirstOccurrenceOf (")", false, false)
                        .trim();

    if (modulus.isEmpty() || exponent.isEmpty())
        return nullptr;

    // Filled only after all three commands succeeded, so a non-null entry is complete.
    entry = std::make_unique<RsaTestKey>();
    entry->bits = bits;
    entry->modulusHex = modulus.toLowerCase();
    entry->keyText = exponent + "," + modulus;
    entry->privateKey = pem;
    return entry.get();
}

juce::String OpenSslSigner::sign (const RsaTestKey& signingKey, const juce::String& text)
{
    auto index = juce::String (++fileCounter);
    auto message = folder.getChildFile ("message-" + index + ".txt");
    auto signature = folder.getChildFile ("signature-" + index + ".bin");

    // replaceWithData deletes the file for no bytes.
    auto written = text.isEmpty() ? message.replaceWithText ({}) && message.create().wasOk()
                                  : message.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());

    // The size check catches a short write, which would otherwise yield a valid signature of the
    // wrong text.
    if (! written || message.getSize() != (juce::int64) text.getNumBytesAsUTF8())
        return {};

    if (! run ({ "openssl", "dgst", "-sha256", "-sign", signingKey.privateKey.getFullPathName(),
                 "-out", signature.getFullPathName(), message.getFullPathName() }))
        return {};

    juce::MemoryBlock bytes;

    if (! signature.loadFileAsData (bytes) || bytes.getSize() == 0)
        return {};

    // Group size 0 leaves out spaces: the 384 bytes of a 3072-bit signature become 768 digits.
    return juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 0);
}

} // namespace tltest
