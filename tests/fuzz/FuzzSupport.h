#pragma once

#include "engine/TavorlineProcessor.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// libFuzzer's entry points: each target defines the test; FuzzSupport.cpp starts every one with
// initialise().
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace tl::fuzz
{

// Once per run: JUCE's message manager, and a throwaway home folder so that no user's presets or
// favourites are ever read or written.
void initialise();

// Ends the run when a promise of the code does not hold; libFuzzer keeps the input that did it.
void require (bool condition, const char* promise);

// Every field finite and inside its row's range.
void requireInRange (const Settings& settings, const char* where);

// Every parameter as the host and the editor see it: normalised within 0 … 1 and its raw value
// finite and within its range.
void requireParametersInRange (TavorlineProcessor& processor);

// Two records hold the same values.
bool sameValues (const Settings& a, const Settings& b, bool includeBypass);

// The parameters of two processors hold the same values.
void requireSameParameters (TavorlineProcessor& a, TavorlineProcessor& b, bool includeBypass, const char* where);

// The fuzz input as bytes a host or a file could hold.
inline juce::MemoryBlock bytesOf (const uint8_t* data, size_t size) { return { data, size }; }

} // namespace tl::fuzz
