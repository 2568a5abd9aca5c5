#include "room/run_globals.h"

#include "base/memory/memory_manager.h"
#include "gfx/surface/app_surface.h"
#include "runtime/values/ref_string.h"

RunGlobals g_RunGlobals;

namespace {

RefCountedString* NewCaption(const char* text) {
    auto* record = static_cast<RefCountedString*>(
        MemoryManager_Alloc(sizeof(RefCountedString), __FILE__, __LINE__, true));
    if (record != nullptr) RefCountedString_Create(record, text);
    return record;
}

void ReleaseCaptions() {
    RefCountedString_Release(g_RunGlobals.scoreCaption);
    RefCountedString_Release(g_RunGlobals.livesCaption);
    RefCountedString_Release(g_RunGlobals.healthCaption);
}

// A run starts with the application surface and the GUI as a new process has them: nothing of an
// earlier run's application_surface_enable or display_set_gui_size stays.
void ResetSurfaceState() {
    GR_AppSurface() = AppSurfaceState{};
    GR_Gui() = GuiState{};
}

} // namespace

void Run_ResetGlobals() {
    ReleaseCaptions();
    g_RunGlobals = RunGlobals{};
    ResetSurfaceState();
    g_RunGlobals.scoreCaption = NewCaption("Score: '");
    g_RunGlobals.livesCaption = NewCaption("Lives: ");
    g_RunGlobals.healthCaption = NewCaption("Health: ");
}

void Run_ReleaseGlobals() {
    ReleaseCaptions();
    g_RunGlobals = RunGlobals{};
    ResetSurfaceState();
}
