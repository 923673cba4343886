#pragma once

// A replaced global operator new that counts, for benchmarks and tests that say how often
// something allocates. Link the object library zim_counting_new into the program: a replaced
// operator new must be defined once in it, and only programs that want the count pay for it.

// Allocations so far by every thread.
long AllocationsAll();
// Allocations so far by the calling thread.
long AllocationsThisThread();
// Takes `count` back off the all-threads count, for allocations that are not the measured code's.
void DiscountAllocations(long count);
