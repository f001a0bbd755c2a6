#pragma once

#include <cstring>

/** Four floats as one SSE register (a GCC vector type), with loads and stores that work on
    float and on Float4 alike, so one routing serves a single frame and a group of four. */
namespace olva::simd
{
using Float4 = float __attribute__ ((vector_size (16)));

template <typename V>
V load (const float* p) noexcept;
template <>
inline float load<float> (const float* p) noexcept { return *p; }
template <>
inline Float4 load<Float4> (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store (float* p, float v) noexcept { *p = v; }
inline void store (float* p, Float4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

template <typename V>
constexpr int widthOf = sizeof (V) / sizeof (float);
}
