#pragma once

#include <atomic>

namespace olva::test
{
/** Counts calls of the global operator new made on this thread while it is alive. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    int count() const;

private:
    int startCount;
};
}
