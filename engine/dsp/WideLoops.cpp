#include "WideLoops.h"

#include <atomic>

namespace tl::wide
{

namespace
{
bool detect() noexcept
{
#if TL_WIDE_LOOPS
    // GCC's check also reads XCR0, so it is false when the OS does not save the YMM registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

const bool hasAvx2 = detect();
std::atomic<bool> useAvx2 { hasAvx2 };
} // namespace

bool available() noexcept { return hasAvx2; }

bool enabled() noexcept { return useAvx2.load (std::memory_order_relaxed); }

void setEnabled (bool on) noexcept { useAvx2.store (on && hasAvx2, std::memory_order_relaxed); }

} // namespace tl::wide
