// The allocation sites: a test switch of the memory manager that names the place each request of the
// calling thread is made from, and can refuse the first request of one place (tools/alloc-sites runs
// a scenario once per place, refused there).
//
// A request's site is the file and line its caller gave (MemoryManager_Alloc(size, __FILE__, __LINE__,
// ...) and the other entries), unless that file is the allocator's own plumbing: the manager and
// operator new, the generic containers and text helpers of this layer, and the helpers named with
// MemoryManager_AddSiteHelpers. Then, as for a request that names no file (operator new, the library
// allocators the engine installs), the site is the first frame up the calling stack whose function is
// neither plumbing nor code without line tables (the standard library's templates count as plumbing, by
// the source file of the frame's own function: a container's growth inlined into a function is that
// function's site), so that each place that grows a vector or a map is a site of its own.
//
// A site's key is "path:line" (the path from the source root, "src/..."), or "module+0xoffset" for a
// frame (the module's file name and the offset of the return address in it): both stay the same from
// one run of a program to the next. Telling a frame's function and line takes the sanitizers'
// symbolizer: without it (a build without the sanitizers) every frame outside the manager is a site.
//
// For tests only, on the calling thread only: one thread at a time may hold the switch. While it is
// off, a request pays one test of a thread-local flag.
#pragma once

#include <cstdint>

// How the refused request is answered: Raising, as an exhausted heap answers (the totals, then the
// out-of-memory handler, which in the game raises the script error); Muted, with a null answer and no
// call of the handler for it, as when script errors are muted.
enum class SiteRefusal { Raising, Muted };

// Starts listing the calling thread's sites anew (the list of the last run is dropped). False when
// another thread holds the switch.
bool MemoryManager_ListThreadSites();

// Refuses the first request the calling thread makes from the site of that key; every other request is
// served. False when the key names no site (a path without a line, a module that is not loaded) or
// another thread holds the switch.
bool MemoryManager_RefuseThreadSite(const char* key, SiteRefusal answer);

// Switches listing or refusing off and lets other threads take the switch; the list stays readable.
void MemoryManager_StopThreadSites();

// Whether the refusal asked for was made.
bool MemoryManager_ThreadSiteRefused();

// The sites of the last listing, in the order of their first request, and whether some did not fit
// (the list holds 65,536).
int32_t MemoryManager_SiteCount();
bool MemoryManager_SitesOverflowed();

struct AllocationSite {
    char key[320];
    // The function holding the site and its file:line, as far as the build can tell.
    char where[1024];
    uint64_t requests;
};
// Fills site with the one at index; false when there is none.
bool MemoryManager_GetSite(int32_t index, AllocationSite* site);

// Names more plumbing: source paths from the root (as "src/runtime/values/"), a file or a folder, of
// generic helpers whose requests belong to their callers. The texts must live as long as the process;
// at most 16 are kept.
void MemoryManager_AddSiteHelpers(const char* const* paths, int32_t count);
