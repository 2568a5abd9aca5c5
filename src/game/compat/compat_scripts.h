// The compatibility scripts that the game carries: object creation at a per-object default depth,
// the depth table, view properties by what-code and a blend-mode setter, each as a script body
// (kvl_Script_<name>) and a global-script wrapper (kvl_GlobalScript_<name>) that publishes the body
// as a method value in the global of the same name; and the two global init scripts that run at game
// start. Call form of compiled scripts: (self, other, result, argument count, argument pointers); a
// missing argument reads as undefined. Main thread only.
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

#define GAME_SCRIPT(name)                                                                                    \
    void name(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc, RValue** args)

GAME_SCRIPT(kvl_GlobalScript_draw_set_blend_mode);
GAME_SCRIPT(kvl_GlobalScript_instance_create);
GAME_SCRIPT(kvl_GlobalScript_object_get_depth);
GAME_SCRIPT(kvl_GlobalScript___view_get);
GAME_SCRIPT(kvl_GlobalScript___view_set);
GAME_SCRIPT(kvl_GlobalScript___view_set_internal);
GAME_SCRIPT(kvl_GlobalScript___init_view);
GAME_SCRIPT(kvl_GlobalScript___init_global);
GAME_SCRIPT(kvl_GlobalScript___global_object_depths);

// draw_set_blend_mode (mode): gpu_set_blendmode (mode); undefined.
GAME_SCRIPT(kvl_Script_draw_set_blend_mode);
// instance_create (x, y, object): instance_create_depth at object_get_depth (object); its answer.
GAME_SCRIPT(kvl_Script_instance_create);
// object_get_depth (object): __objectID2Depth[object] when the index lies inside it, else 0.
GAME_SCRIPT(kvl_Script_object_get_depth);
// __view_get (what, view): the view or camera property of what-code 0..16, -1 for another code.
GAME_SCRIPT(kvl_Script___view_get);
// __view_set (what, view, value): __view_set_internal, then the value as __view_get reads it back.
GAME_SCRIPT(kvl_Script___view_set);
// __view_set_internal (what, view, value): sets the property of the what-code; 0.
GAME_SCRIPT(kvl_Script___view_set_internal);
// __init_view (): nothing.
GAME_SCRIPT(kvl_Script___init_view);
// __init_global (): layer_force_draw_depth (true, 0), and the draw colour black, keeping its alpha.
GAME_SCRIPT(kvl_Script___init_global);
// __global_object_depths (): builds __objectDepths, __objectNames and __objectID2Depth.
GAME_SCRIPT(kvl_Script___global_object_depths);

// The global init scripts: __init_global and __global_object_depths, called directly.
GAME_SCRIPT(kvl_GlobalScript_0);
GAME_SCRIPT(kvl_GlobalScript_1);

#undef GAME_SCRIPT

// The default depth of the objects of the depth table, by table position (78 rows).
constexpr int32_t kDepthTableRows = 78;
int32_t Compat_TableDepth(int32_t position);
