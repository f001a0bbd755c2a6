#pragma once

#include <cstring>

/** Four floats as one SSE register (a GCC vector type), with loads and stores that work on
    float and on vectors of floats alike, so one routing serves a single frame and a group of
    frames.

    Whatever takes or gives a vector is always inlined, even in a build that inlines nothing: a
    wide vector is passed in registers by a function built for AVX, through memory by one built
    for every CPU, so a call between the two would read the wrong place. */
namespace olva::simd
{
using Float4 = float __attribute__ ((vector_size (16)));

template <typename V>
[[gnu::always_inline]] inline V load (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store (float* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

template <typename V>
constexpr int widthOf = sizeof (V) / sizeof (float);
}
