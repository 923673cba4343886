#include "tests/support/CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> all{0};
thread_local long thisThread = 0;
}  // namespace

long AllocationsAll()
{
    return all.load(std::memory_order_relaxed);
}

long AllocationsThisThread()
{
    return thisThread;
}

void DiscountAllocations(long count)
{
    all.fetch_sub(count, std::memory_order_relaxed);
}

// The array and nothrow forms of the library come here; what this hands out goes back to free().
void* operator new(std::size_t size)
{
    all.fetch_add(1, std::memory_order_relaxed);
    ++thisThread;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
