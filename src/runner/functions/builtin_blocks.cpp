/*
 * Registers the graphics and the resource block, handing each block's registration one collected
 * set of families to take its function bodies from. The families come from several layers, and
 * this is where they meet the two tables. Neither function keeps state of its own, so what a
 * change here alters is the order of names.
 */
#include "runner/functions/builtin_blocks.h"

#include "builtins/families/fixed_answer_builtins.h"
#include "builtins/assets/resource_builtins.h"
#include "gfx/builtins/draw_builtins.h"
#include "gfx/builtins/draw_surface_builtins.h"
#include "gfx/builtins/effect_builtins.h"
#include "gfx/builtins/graphics_builtins.h"
#include "gfx/builtins/surface_builtins.h"
#include "gfx/builtins/texture_builtins.h"
#include "gfx/builtins/texture_group_builtins.h"
#include "instance/builtins/object_builtins.h"
#include "instance/builtins/path_builtins.h"
#include "instance/builtins/path_draw_builtin.h"
#include "instance/builtins/timeline_builtins.h"
#include "room/builtins/layer_fx_builtins.h"
#include "room/builtins/room_builtins.h"
#include "runner/builtins/display_builtins.h"
#include "runner/functions/screen_builtins.h"
#include "runner/builtins/window_builtins.h"
#include "runtime/registries/builtin_block.h"
#include "sequence/builtins/sequence_builtins.h"
#include "sprite/builtins/draw_sprite_builtins.h"
#include "sprite/builtins/font_builtins.h"
#include "sprite/builtins/skeleton_builtins.h"
#include "sprite/builtins/sprite_builtins.h"

void Runner_RegisterGraphicsBlock() {
    // A position in this list carries meaning: names the block's table lacks are placed after the
    // block in this order, so an entry inserted or moved shifts the names behind it.
    Graphics_InitFunctions(Function_CollectFamilies(
        {Window_InitFunctions, Texture_InitFunctions, Display_InitFunctions, FixedAnswer_InitFunctions,
         Screen_InitFunctions, DrawState_InitFunctions, Colour_InitFunctions, DrawShape_InitFunctions,
         PathDraw_InitFunctions, DrawSprite_InitFunctions, DrawSurface_InitFunctions,
         FontGraphics_InitFunctions, Text_InitFunctions, Skeleton_InitFunctions, SpriteInfo_InitFunctions,
         Surface_InitFunctions}));
}

void Runner_RegisterResourceBlock() {
    Resource_RegisterBuiltins(Function_CollectFamilies(
        {Path_InitFunctions, TimeLine_InitFunctions, Object_InitFunctions, Room_InitFunctions,
         Font_InitFunctions, TextureGroup_InitFunctions, SpriteQuery_InitFunctions, SpriteEdit_InitFunctions,
         SpriteTexture_InitFunctions, Effect_InitFunctions, LayerFx_InitFunctions}));
    // Kept after the block, whose table has by then listed the sequence and animation curve names
    // that this call supplies with bodies.
    Sequence_InitFunctions();
}
