#include "DynamicsCurve.h"

#include <algorithm>

namespace tl
{

float dynamicsCurve (const Settings& s, float x) noexcept
{
    if (! s.dyn_on)
        return x;

    // The compressor hears the gated signal, as in the module: the gate's static reduction first,
    // then the compressor's law at the gated level.
    float gated = x;
    if (s.dyn_gate_thr > -79.5f && x < s.dyn_gate_thr)
        gated -= std::min (2.0f * (s.dyn_gate_thr - x), s.dyn_gate_range);

    const auto& row = dynamicsCharacterRow (s.dyn_char);
    const float threshold = compressorThresholdDb (s.dyn_macro);
    const float over = gated - threshold;
    const float q = 1.0f - 1.0f / row.ratio;

    float g = kneeReductionDb (over, row.kneeDb, q);
    if (row.secondRatio > 0.0f && over > 8.0f)
        g += (1.0f / row.ratio - 1.0f / row.secondRatio) * (over - 8.0f);

    const float y = compressorMakeUpDb (threshold, q) + gated - g;
    return y + s.dyn_trim;
}

} // namespace tl
