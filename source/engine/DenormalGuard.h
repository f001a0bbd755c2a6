#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

/** While it lives, the thread's floating-point unit flushes results below the smallest normal
    float to zero and reads such numbers as zero (SSE's flush-to-zero and denormals-are-zero
    bits), and restores what it found when it goes: what JUCE's ScopedNoDenormals does, written
    inline, since a block of a few frames pays for two calls out of line. */
class DenormalGuard
{
public:
#if defined(__SSE__) || defined(_M_X64)
    DenormalGuard() noexcept
    {
        _mm_setcsr (saved | flushToZeroAndDenormalsAreZero);
    }
    ~DenormalGuard() { _mm_setcsr (saved); }

private:
    static constexpr unsigned int flushToZeroAndDenormalsAreZero = 0x8040;
    const unsigned int saved = _mm_getcsr();
#endif
};
