#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tl::update
{

// juce::SHA256 has no incremental form, and at its speed a large installer takes seconds: it
// runs on a thread and reads through a stream that ends early once that thread is asked to
// stop. The hash in lower-case hexadecimal, or nothing when the thread was stopped.
std::optional<juce::String> sha256Until (juce::InputStream& source, juce::Thread& thread);

// The same for a file: empty text (as fileSha256 gives) for a folder or a file that can't be read.
std::optional<juce::String> fileSha256Until (const juce::File& file, juce::Thread& thread);

} // namespace tl::update
