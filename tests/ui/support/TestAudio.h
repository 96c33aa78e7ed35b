#pragma once

#include "engine/TavorlineProcessor.h"

#include <functional>

namespace tl::test
{

// A mono test signal: the sample at a time in seconds.
using Signal = std::function<float (double seconds)>;

Signal sine (float hz, float amplitude);

// Something like a sung vowel: a 220 Hz voice with vibrato, its harmonics shaped by three
// formants, and a little breath noise above 4 kHz.
Signal vocalLike (float amplitude);

// Plays a signal into both inputs of a prepared processor (48 kHz, 512-sample blocks), on the
// calling thread, as a host would. Each call continues the signal's time where the last ended.
void play (TavorlineProcessor& processor, const Signal& signal, double seconds);

} // namespace tl::test
