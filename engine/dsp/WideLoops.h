#pragma once

// The hot per-sample passes are compiled twice: for the x86-64 baseline, which every machine a
// host runs on has, and for AVX2, whose eight-lane vectors halve the passes GCC vectorises.
// Which form runs is decided once, from what the processor and the operating system support.
// Both forms give bit-identical audio: AVX2 alone brings no fused multiply-add, and the compiler
// keeps every operation and its order.
//
// A function taking part is written as an always-inline `nameBody`; TL_WIDE_DISPATCH then
// defines `name` (the dispatcher, what callers use) and `nameWide` (the body built for AVX2).

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define TL_WIDE_LOOPS 1
 #define TL_WIDE_TARGET __attribute__ ((target ("avx2")))
 #define TL_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
 #define TL_WIDE_LOOPS 0
 #define TL_WIDE_TARGET
 #define TL_ALWAYS_INLINE inline
#endif

namespace tl::wide
{
// The processor has AVX2 and the operating system saves its registers.
bool available() noexcept;

// The AVX2 form runs: available and not turned off.
bool enabled() noexcept;

// Turns the AVX2 form off or back on (when available), so both forms can be compared.
void setEnabled (bool on) noexcept;
} // namespace tl::wide

#define TL_WIDE_DISPATCH(Ret, Class, name, params, args)                                  \
    TL_WIDE_TARGET Ret Class::name##Wide params noexcept { return name##Body args; }      \
    Ret Class::name params noexcept                                                        \
    {                                                                                      \
        if (::tl::wide::enabled())                                                         \
            return name##Wide args;                                                        \
        return name##Body args;                                                            \
    }
