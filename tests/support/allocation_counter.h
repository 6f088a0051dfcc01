// Counts the heap allocations a test program makes while a test asks for it, to show that a streaming path
// allocates nothing, makes them fail on request, to show that running out of memory is survived, and counts
// the blocks still held, to show that nothing leaks on the way.
// Linking this replaces the program's plain operator new and delete with counting ones.
#pragma once

namespace vqtest {

void StartCountingAllocations();  // resets the count
void StopCountingAllocations();
long AllocationsCounted();
// From the (allowed + 1)-th allocation on, every one fails (a null result, or std::bad_alloc from a plain
// new) until StopFailingAllocations.
void FailAllocationsAfter(long allowed);
void StopFailingAllocations();
// The blocks of operator new that operator delete has not given back yet, counted from the program's start:
// equal before and after a piece of work that leaks nothing.
long LiveBlocks();

}  // namespace vqtest
