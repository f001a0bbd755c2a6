#include "DelayRouting.h"
#include "RoutingLoop.h"

#include <cstdlib>
#include <cstring>

namespace olva
{
#if defined(__x86_64__) || defined(__i386__)
namespace avx2
{
    // DelayRoutingAvx2.cpp: the loops in groups of eight frames, for CPUs with AVX2 only.
    void processDelayBlock (const BlockCoefficients& v, const DelayLines& lines, float* left, float* right, int numFrames) noexcept;
    void processMovingFrames (const MovingCoefficients& v, const DelayLines& lines, float* left, float* right, int numFrames) noexcept;
}
#endif

namespace
{
    using Sse2Loops = RoutingLoops<simd::Float4>;

    bool cpuHasAvx2() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();   // it may run before libgcc's own initialiser
        return __builtin_cpu_supports ("avx2") != 0;
#else
        return false;
#endif
    }

    /** The loops for one set of instructions. */
    struct Loops
    {
        void (*block) (const BlockCoefficients&, const DelayLines&, float*, float*, int) noexcept;
        void (*moving) (const MovingCoefficients&, const DelayLines&, float*, float*, int) noexcept;
    };

    const Loops& loopsFor (Instructions instructions) noexcept
    {
        static constexpr Loops sse2 { Sse2Loops::block, Sse2Loops::moving };
#if defined(__x86_64__) || defined(__i386__)
        static constexpr Loops avx2 { avx2::processDelayBlock, avx2::processMovingFrames };

        if (instructions == Instructions::avx2)
            return avx2;
#endif
        return sse2;
    }

    Instructions choose() noexcept
    {
        const auto* asked = std::getenv ("OLVA_SIMD");

        if (asked != nullptr && std::strcmp (asked, "sse2") == 0)
            return Instructions::sse2;

        return cpuHasAvx2() ? Instructions::avx2 : Instructions::sse2;
    }

    // Chosen as the library is loaded, so the audio thread only reads it.
    const Instructions chosen = choose();
    const Loops chosenLoops = loopsFor (chosen);
}

Instructions chosenInstructions() noexcept
{
    return chosen;
}

bool canRun (Instructions instructions) noexcept
{
    return instructions == Instructions::sse2 || cpuHasAvx2();
}

void processDelayBlock (Instructions instructions, const BlockCoefficients& v, const DelayLines& lines, float* left, float* right, int numFrames) noexcept
{
    loopsFor (instructions).block (v, lines, left, right, numFrames);
}

void processMovingFrames (Instructions instructions, const MovingCoefficients& v, const DelayLines& lines, float* left, float* right, int numFrames) noexcept
{
    loopsFor (instructions).moving (v, lines, left, right, numFrames);
}

void processDelayBlock (const BlockCoefficients& v, const DelayLines& lines, float* left, float* right, int numFrames) noexcept
{
    chosenLoops.block (v, lines, left, right, numFrames);
}

void processMovingFrames (const MovingCoefficients& v, const DelayLines& lines, float* left, float* right, int numFrames) noexcept
{
    chosenLoops.moving (v, lines, left, right, numFrames);
}
}
