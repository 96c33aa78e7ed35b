#pragma once

// Pure Space mappings shared by the engine and the editor's Space graph, so that what is drawn
// matches what is heard. No DSP state here: safe to include from the message thread.

#include "../Settings.h"

namespace tl
{

// How a Character picks its delay time.
enum SpaceDelayMode : int
{
    spaceDelayUser = 0,         // the user's delay time (synchronised or free)
    spaceDelaySlap = 1,         // fixed 80 ms, mono, feedback at most 10 %
    spaceDelayDottedQuarter = 2 // fixed dotted quarter of the tempo
};

struct SpaceCharacter
{
    float timeScale;
    float size;
    float dampingHz;
    float modulationMs;
    float reverbLevel;
    float delayLevel;
    int delayMode;
};

constexpr int spaceCharacterCount = 5;
constexpr int delayRateCount = 14;

// Rows indexed by spc_char: Room, Plate, Hall, Slap, Dream.
extern const SpaceCharacter spaceCharacterTable[spaceCharacterCount];

// Length of each spc_dly_rate choice in quarter notes ("1/32" .. "1/1").
extern const double delayRateBeats[delayRateCount];

// The row for a Character index, clamped to the table.
const SpaceCharacter& spaceCharacterRow (int character) noexcept;

// Delay time in seconds for the settings at a tempo (BPM), limited to 1 ms .. 2.5 s.
double resolveDelayTime (const Settings& s, double bpm) noexcept;

} // namespace tl
