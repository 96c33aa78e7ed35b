#pragma once

#include "../Settings.h"

namespace tl
{

// Placeholder: passes audio through until the real module lands.
struct FinishModule
{
    void prepare (double) {}
    void update (const Settings&) {}
    void process (float*, float*, int) noexcept {}
    void reset() noexcept {}
};

} // namespace tl
