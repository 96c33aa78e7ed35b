#pragma once

#include "../Settings.h"

namespace tl
{

// Effective exciter, doubler and width of the Finish module after the Character's macro.
// Kept free of DSP state so the editor's graph draws exactly what the engine plays.
struct FinishTargets
{
    float excite = 0.0f;  // 0..100 %
    float doubler = 0.0f; // 0..100 %
    float width = 100.0f; // 0..200 %
};

// Finish Characters by fin_char index.
enum FinishCharacter : int
{
    finishSubtle = 0,
    finishWidePop = 1,
    finishLoFiPhone = 2,
    finishTape = 3,
    finishMegaphone = 4
};

// fin_char limited to 0..4 and fin_macro limited to 0..100, as every user of the Finish settings reads them.
int finishCharacterIndex (const Settings& s) noexcept;
float finishAmount (const Settings& s) noexcept;

FinishTargets mapFinishTargets (const Settings& s) noexcept;

} // namespace tl
