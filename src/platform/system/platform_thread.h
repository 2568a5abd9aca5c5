// OS threads, recursive locks and thread-local slots, behind plain functions so that engine code
// needs no POSIX header. Every allocation here comes from the C heap: the memory manager locks
// these mutexes itself, so they must never be made through it.
#pragma once

#include <cstdint>

struct PlatformMutex;

// A recursive lock; creation cannot fail short of the C heap running dry, which aborts.
PlatformMutex* PlatformMutex_Create();
void PlatformMutex_Destroy(PlatformMutex* mutex);
void PlatformMutex_Lock(PlatformMutex* mutex);
void PlatformMutex_Unlock(PlatformMutex* mutex);

enum class PlatformThreadPriority { Default, BelowNormal, Normal, TimeCritical };

using PlatformThreadHandle = uint64_t;
using PlatformThreadEntry = void (*)(void* argument);

// Starts a joinable thread running entry(argument) at the given priority (applied on the new thread
// before entry runs; a priority the process may not take is left as inherited). Answers 0 and sets
// *handle, or answers the OS error code.
[[nodiscard]] int PlatformThread_Create(PlatformThreadHandle* handle, PlatformThreadEntry entry, void* argument,
                          PlatformThreadPriority priority);
// Names the calling thread as debuggers and the process list show it: the first 15 bytes of the name,
// which is all Linux keeps.
void PlatformThread_SetCurrentName(const char* name);
// Waits without time-out for the thread to end and releases it; the handle is then spent.
void PlatformThread_Join(PlatformThreadHandle handle);
// The hardware threads this process may run on (those of its CPU affinity; the machine's when the
// affinity cannot be read), at least 1.
int PlatformThread_UsableHardwareThreads();

// Thread-local slots holding one pointer each, null on every thread until set there.
// Answers the slot, or -1 when the OS has none left. A thread that ends (other than by the process's
// exit) with a value set runs atThreadEnd(value) once, after the thread's C++ thread-local destructors.
// Setting a value takes no lock of the dynamic loader, unlike the first use of a C++ thread-local with
// a destructor.
[[nodiscard]] int PlatformTls_Alloc(void (*atThreadEnd)(void* value) = nullptr);
void PlatformTls_Set(int slot, void* value);
void* PlatformTls_Get(int slot);
