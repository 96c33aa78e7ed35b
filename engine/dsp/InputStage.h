#pragma once

#include "../Settings.h"

namespace tl
{

// Placeholder: passes audio through until the real stage lands.
struct InputStage
{
    float autoLevelDb = 0.0f;

    void prepare (double) {}
    void update (const Settings&) {}
    void process (float*, float*, int) noexcept {}
    void reset() noexcept { autoLevelDb = 0.0f; }
};

} // namespace tl
