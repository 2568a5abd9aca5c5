// The calling thread's stack, for the allocator's test switch that names where requests are made: a
// walk over the return addresses, what source a return address lies in, and an address as a module and
// an offset (the same from one run of a program to the next, whatever address the system loads it at).
// Walking allocates nothing; the other services may use the sanitizer's own memory, never the engine's.
#pragma once

#include <cstddef>
#include <cstdint>

// Calls visit with each return address of the calling thread's stack, innermost first (the caller of
// PlatformStack_Walk first), until it answers false or the stack ends.
using PlatformStackVisit = bool (*)(void* user, uintptr_t returnAddress);
void PlatformStack_Walk(PlatformStackVisit visit, void* user);

// The function holding the call that returns to the address, and the source file and line of the call
// as that function's own code (for a call made by code inlined into the function, the line of the
// inlined call's outermost caller): what the build's line tables tell. Answers false, with empty texts,
// when they tell nothing (code of a library without them, or a build without the symbolizer). Slow:
// callers keep what they learn.
bool PlatformStack_Source(uintptr_t returnAddress, char* function, size_t functionSize, char* file,
                          size_t fileSize, int* line);

// The file name (without its folder) of the loaded module holding the address, and the address's
// offset from the module's load address; false when no module holds it.
bool PlatformModule_Locate(uintptr_t address, char* name, size_t nameSize, uintptr_t* offset);
// The address at offset in the loaded module of that file name; 0 when none is loaded.
uintptr_t PlatformModule_Address(const char* name, uintptr_t offset);
