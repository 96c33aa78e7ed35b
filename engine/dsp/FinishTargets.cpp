/*
 * Limits the raw Finish settings and folds the macro into exciter, doubler and width for the two
 * Characters that work through them; for the other Characters the three values pass with only
 * their range limits.
 */
#include "FinishTargets.h"

#include <algorithm>

namespace tl
{

int finishCharacterIndex (const Settings& s) noexcept
{
    return std::clamp (s.fin_char, 0, 4);
}

float finishAmount (const Settings& s) noexcept
{
    // NaN-safe: anything that is not a number counts as no amount.
    return s.fin_macro > 0.0f ? std::min (s.fin_macro, 100.0f) : 0.0f;
}

FinishTargets mapFinishTargets (const Settings& s) noexcept
{
    const int c = finishCharacterIndex (s);
    const float m = finishAmount (s);
    float excite = s.fin_excite, doubler = s.fin_double, width = s.fin_width;

    if (c == finishSubtle)
    {
        excite += 0.2f * m;
        width += 0.2f * m;
    }
    else if (c == finishWidePop)
    {
        doubler += 0.6f * m;
        width += 0.6f * m;
        excite += 0.3f * m;
    }

    // Limits apply after the macro is added: excite 90 with Wide Pop at 100 sums to 120 and ends
    // at 100.
    FinishTargets t;
    t.excite = std::clamp (excite, 0.0f, 100.0f);
    t.doubler = std::clamp (doubler, 0.0f, 100.0f);
    t.width = std::clamp (width, 0.0f, 200.0f);
    return t;
}

} // namespace tl
