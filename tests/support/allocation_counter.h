// Counts the heap allocations a test program makes while a test asks for it, to show that a streaming path
// allocates nothing. Linking this replaces the program's plain operator new and delete with counting ones.
#pragma once

namespace vqtest {

void StartCountingAllocations();  // resets the count
void StopCountingAllocations();
long AllocationsCounted();

}  // namespace vqtest
