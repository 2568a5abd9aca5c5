// The bytes the memory manager's size-class pools hold, in use or free (for the debugger's status).
#pragma once

#include <cstdint>

uint64_t MemoryManager_PoolBytes();
