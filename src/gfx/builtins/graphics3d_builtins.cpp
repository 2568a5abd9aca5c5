/*
 * Flushes pending batched drawing, with or without the textures, and registers the 3D built-ins
 * family by family; registration reads g_LoadedGame.newerLayout, so that flag must be settled
 * before Graphics3D_InitFunctions runs.
 */
#include "gfx/builtins/graphics3d_builtins.h"

#include "gfx/builtins/gpu_state_builtins.h"
#include "gfx/builtins/light_builtins.h"
#include "gfx/builtins/matrix_builtins.h"
#include "gfx/draw/draw_state.h"
#include "gfx/texture/texture.h"
#include "gfx/vertex/vertex_batch.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/debug_event_log.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/rvalue.h"

namespace {

void F_DrawFlush(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    GR_Batch_Flush();
    RValue_SetReal(result, 0);
}

void F_DrawTextureFlush(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    // The batch goes first, so that no drawing queued before the call is still pending when the
    // textures are flushed.
    GR_Batch_Flush();
    GR_Texture_FlushAll(false);
    if (Debug_EventsOn()) Debug_LogEvent(4, "Flushed all textures");
    RValue_SetReal(result, 0);
}

} // namespace

void Graphics3D_InitFunctions() {
    Matrix_InitFunctions();
    Function_Add("draw_texture_flush", F_DrawTextureFlush, 0);
    Function_Add("draw_flush", F_DrawFlush, 0);
    if (!g_LoadedGame.newerLayout) return;
    g_DrawColour = 0xffffffff;
    MatrixStack_InitFunctions();
    GpuState_InitFunctions();
    Light_InitFunctions();
    MatrixStack_Clear();
}
