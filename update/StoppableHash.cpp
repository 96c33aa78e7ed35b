/*
 * Computes a SHA-256 that a thread's stop request can cut short. sha256Until puts a
 * StoppableStream between the source and juce::SHA256; after a stop its read returns no bytes,
 * which the hash takes for the end of the data, and the partial result is thrown away.
 * fileSha256Until opens a file and hands it on.
 */
#include "StoppableHash.h"

#include <juce_cryptography/juce_cryptography.h>

namespace tl::update
{
namespace
{
class StoppableStream : public juce::InputStream
{
public:
    StoppableStream (juce::InputStream& sourceStream, juce::Thread& owner) : source (sourceStream), thread (owner) {}

    bool wasStopped() const noexcept { return stopped; }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return stopped || source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }

    int read (void* destination, int maxBytes) override
    {
        if (thread.threadShouldExit())
        {
            stopped = true;
            return 0;
        }

        return source.read (destination, maxBytes);
    }

private:
    juce::InputStream& source;
    juce::Thread& thread;
    bool stopped = false;
};
} // namespace

std::optional<juce::String> sha256Until (juce::InputStream& source, juce::Thread& thread)
{
    // SHA256 reads 64 bytes at a time: buffered, so that each read isn't a system call.
    juce::BufferedInputStream buffered (source, 65536);
    StoppableStream stoppable (buffered, thread);
    auto hash = juce::SHA256 (stoppable).toHexString();

    // Asks the stream, not the thread: a stop that comes after the last read leaves a complete
    // hash, which is still returned.
    if (stoppable.wasStopped())
        return std::nullopt;

    return hash;
}

std::optional<juce::String> fileSha256Until (const juce::File& file, juce::Thread& thread)
{
    // Empty text can't equal a 64-digit hash, so callers see a mismatch rather than a stop.
    if (! file.existsAsFile())
        return juce::String();

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return juce::String();

    return sha256Until (stream, thread);
}

} // namespace tl::update
