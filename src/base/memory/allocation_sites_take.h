// Between the allocation sites (allocation_sites.cpp) and the manager's request path, which keeps the
// thread's switch beside its other flags.
#pragma once

enum class SiteTake { Serve, RefuseRaising, RefuseMuted, Done };

// The calling thread's site switch: while on, each of its requests goes to AllocationSites_Take.
void MemoryManager_SetThreadSiteSwitch(bool on);

// A request of size > 0 made with the switch on: listed, or refused when it is the first of the site
// to refuse (answered as the result says). Done once the refusal was made: the switch may go off.
SiteTake AllocationSites_Take(const char* file, int line);
