#pragma once

#include "StateBlock.h"

#include <juce_core/juce_core.h>

namespace tl::test
{

// A file of tests/fixtures, compiled into the test program (so the Windows tests have it too).
// Fails the calling test when there is no such file.
juce::MemoryBlock fixture (const char* fileName);

// The fixture's bytes as a string, made the way JUCE's clipboard makes one: unchecked.
juce::String fixtureAsUncheckedText (const char* fileName);

} // namespace tl::test
