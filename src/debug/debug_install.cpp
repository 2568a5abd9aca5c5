/*
 * Registers the debugger's root collector and the timing callbacks with the lower layers.
 */
#include "debug/debug_install.h"

#include "debug/debugger_instance.h"
#include "debug/timing_markers.h"
#include "gfx/timing_marker_hook.h"
#include "runtime/gc/gc_roots.h"

void Debug_Install() {
    GC_AddRootSource(Debugger_CollectRoots);
    GR_Timing_SetHooks({Timing_Begin, Timing_End});
}
