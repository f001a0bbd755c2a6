#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

using namespace olva;

namespace
{
thread_local int allocationsOnThisThread = 0;
thread_local int countersAlive = 0;

void* allocate (std::size_t size)
{
    if (countersAlive > 0)
        ++allocationsOnThisThread;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace olva::test
{
ScopedAllocationCounter::ScopedAllocationCounter() : startCount (allocationsOnThisThread) { ++countersAlive; }
ScopedAllocationCounter::~ScopedAllocationCounter() { --countersAlive; }
int ScopedAllocationCounter::count() const { return allocationsOnThisThread - startCount; }
}
