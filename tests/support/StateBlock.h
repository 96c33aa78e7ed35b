#pragma once

#include <juce_core/juce_core.h>

namespace tl::test
{

// A state block as the host stores it, around the given XML text bytes: the magic, the length,
// the text and one zero byte.
inline juce::MemoryBlock stateBlockOf (const juce::MemoryBlock& xmlText)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) xmlText.getSize());
    out.write (xmlText.getData(), xmlText.getSize());
    out.writeByte (0);
    return out.getMemoryBlock();
}

} // namespace tl::test
