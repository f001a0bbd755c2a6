// The routings' loops for CPUs with AVX2, eight frames at a time. Only the functions defined
// after the target pragma below use AVX2, and DelayRouting.cpp calls them only where the CPU has
// it; everything included before the pragma is built for every CPU, as in the rest of the engine.
// No FMA: a multiply and an add stay two roundings, as on SSE2, so the output is the same to the bit.

// GCC warns that the vector helpers built for every CPU would pass eight floats differently from
// these functions: they are always inlined into them (Float4.h), so nothing is ever passed.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "DelayRouting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)

#pragma GCC push_options
#pragma GCC target("avx2")

namespace olva
{
namespace simd
{
    /** Eight floats as one AVX register. */
    using Float8 = float __attribute__ ((vector_size (32)));
}
}

#include "RoutingLoop.h"

namespace olva::avx2
{
void processDelayBlock (const BlockCoefficients& v, const DelayLines& lines, float* left, float* right, int numFrames) noexcept
{
    RoutingLoops<simd::Float8>::block (v, lines, left, right, numFrames);
}

void processMovingFrames (const MovingCoefficients& v, const DelayLines& lines, float* left, float* right, int numFrames) noexcept
{
    RoutingLoops<simd::Float8>::moving (v, lines, left, right, numFrames);
}
}

#pragma GCC pop_options

#endif
