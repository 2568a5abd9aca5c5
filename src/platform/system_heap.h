// The system heap's usage, for the memory manager's report.
#pragma once

#include <cstdint>

// Bytes in the system heap's blocks that are in use now.
uint64_t SystemHeap_BytesInUse();
