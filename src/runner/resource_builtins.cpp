/*
 * Registers the asset built-ins from one ordered table of names, argument counts and optional
 * bodies. Resource_RegisterBuiltins walks the table once and picks a body for each row: the row's
 * own, else one that the path, time line, object or room families register under the same name,
 * else a generated stub that raises an error. Those families are run against a temporary function
 * table, so their own order and argument counts do not reach the real one. The shared state is
 * g_BuiltinFunctions, which is replaced and restored before the first row is added.
 */
#include "runner/resource_builtins.h"

#include "builtins/asset_builtins.h"
#include "builtins/asset_tag_builtins.h"
#include "builtins/fixed_answer_builtins.h"
#include "instance/object_builtins.h"
#include "instance/path/path_builtins.h"
#include "instance/timeline_builtins.h"
#include "room/room_builtins.h"
#include "runtime/code_error.h"
#include "runtime/code_function.h"
#include "script/script_builtins.h"

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <utility>

namespace {

// A row of the block: the name, its argument count (-1: any number) and its body; a null body is
// taken from the families that register it, else the row's not-available body.
struct ResourceRow {
    // Serves three purposes: the name given to Function_Add, the exact key for the search among
    // the family bodies, and the text in the not-available error. A spelling that differs from the
    // family's by one letter makes the row fall back to the error body.
    const char* name;
    // This count is the one registered, even when the body comes from a family, because
    // FamilyBodies keeps only names and functions.
    int32_t argumentCount;
    // A body given here wins: the families are not searched for that row, even if one of them
    // registers the same name.
    BuiltinFunctionPtr function;
};

// Rows are added from top to bottom, so a row inserted in the middle moves every later one by a
// place. Several rows may share a body: F_FixedAnswer serves four of them, with two or three
// arguments. Spelling variants need a row each, as room_set_background_color and
// room_set_background_colour show, and each is looked up separately. A function that a family
// registers but that has no row here is not added by this block.
constexpr ResourceRow kRows[] = {
    {"sprite_exists", 1, nullptr},
    {"sprite_get_name", 1, nullptr},
    {"sprite_get_number", 1, nullptr},
    {"sprite_get_width", 1, nullptr},
    {"sprite_get_height", 1, nullptr},
    {"sprite_get_xoffset", 1, nullptr},
    {"sprite_get_yoffset", 1, nullptr},
    {"sprite_get_bbox_mode", 1, nullptr},
    {"sprite_get_bbox_left", 1, nullptr},
    {"sprite_get_bbox_right", 1, nullptr},
    {"sprite_get_bbox_top", 1, nullptr},
    {"sprite_get_bbox_bottom", 1, nullptr},
    {"sprite_collision_mask", 9, nullptr},
    {"sprite_set_cache_size", 2, F_FixedAnswer},
    {"sprite_set_cache_size_ext", 3, F_FixedAnswer},
    {"font_set_cache_size", 2, F_FixedAnswer},
    {"sprite_get_tpe", 2, F_FixedAnswer},
    {"sprite_set_offset", 3, nullptr},
    {"sprite_set_bbox_mode", 2, nullptr},
    {"sprite_set_bbox", 5, nullptr},
    {"sprite_set_alpha_from_sprite", 2, nullptr},
    {"sprite_add", 6, nullptr},
    {"sprite_create_from_surface", 9, nullptr},
    {"sprite_add_from_surface", 8, nullptr},
    {"sprite_replace", 7, nullptr},
    {"sprite_save_strip", 2, nullptr},
    {"sprite_delete", 1, nullptr},
    {"sprite_duplicate", 1, nullptr},
    {"sprite_assign", 2, nullptr},
    {"sprite_merge", 2, nullptr},
    {"sprite_save", 3, nullptr},
    {"sprite_prefetch", 1, nullptr},
    {"sprite_prefetch_multi", 1, nullptr},
    {"sprite_flush", 1, nullptr},
    {"sprite_flush_multi", 1, nullptr},
    {"sprite_set_speed", 3, nullptr},
    {"sprite_get_speed_type", 1, nullptr},
    {"sprite_get_speed", 1, nullptr},
    {"sprite_get_nineslice", 1, nullptr},
    {"sprite_set_nineslice", 2, nullptr},
    {"sprite_nineslice_create", 0, nullptr},
    {"texture_is_ready", 1, nullptr},
    {"texture_prefetch", 1, nullptr},
    {"texture_flush", 1, nullptr},
    {"texturegroup_get_textures", 1, nullptr},
    {"texturegroup_get_sprites", 1, nullptr},
    {"texturegroup_get_fonts", 1, nullptr},
    {"texturegroup_get_tilesets", 1, nullptr},
    {"texturegroup_load", -1, nullptr},
    {"texturegroup_unload", 1, nullptr},
    {"texturegroup_get_status", 1, nullptr},
    {"texturegroup_set_mode", -1, nullptr},
    {"texture_debug_messages", 1, nullptr},
    {"font_exists", 1, nullptr},
    {"font_get_name", 1, nullptr},
    {"font_get_fontname", 1, nullptr},
    {"font_get_size", 1, nullptr},
    {"font_get_bold", 1, nullptr},
    {"font_get_italic", 1, nullptr},
    {"font_get_first", 1, nullptr},
    {"font_get_last", 1, nullptr},
    {"font_add_enable_aa", 1, nullptr},
    {"font_add_get_enable_aa", 0, nullptr},
    {"font_add", 6, nullptr},
    {"font_add_sprite", 4, nullptr},
    {"font_add_sprite_ext", 4, nullptr},
    {"font_replace_sprite", 5, nullptr},
    {"font_replace_sprite_ext", 5, nullptr},
    {"font_delete", 1, nullptr},
    {"script_exists", 1, F_ScriptExists},
    {"script_get_name", 1, F_ScriptGetName},
    {"script_execute", -1, F_ScriptExecute},
    {"script_execute_ext", -1, F_ScriptExecuteExt},
    {"path_exists", 1, nullptr},
    {"path_get_name", 1, nullptr},
    {"path_get_length", 1, nullptr},
    {"path_get_kind", 1, nullptr},
    {"path_get_closed", 1, nullptr},
    {"path_get_precision", 1, nullptr},
    {"path_get_number", 1, nullptr},
    {"path_get_point_x", 2, nullptr},
    {"path_get_point_y", 2, nullptr},
    {"path_get_point_speed", 2, nullptr},
    {"path_get_x", 2, nullptr},
    {"path_get_y", 2, nullptr},
    {"path_get_speed", 2, nullptr},
    {"path_set_kind", 2, nullptr},
    {"path_set_closed", 2, nullptr},
    {"path_set_precision", 2, nullptr},
    {"path_add", 0, nullptr},
    {"path_duplicate", 1, nullptr},
    {"path_assign", 2, nullptr},
    {"path_append", 2, nullptr},
    {"path_delete", 1, nullptr},
    {"path_add_point", 4, nullptr},
    {"path_insert_point", 5, nullptr},
    {"path_change_point", 5, nullptr},
    {"path_delete_point", 2, nullptr},
    {"path_clear_points", 1, nullptr},
    {"path_reverse", 1, nullptr},
    {"path_mirror", 1, nullptr},
    {"path_flip", 1, nullptr},
    {"path_rotate", 2, nullptr},
    {"path_rescale", 3, nullptr},
    {"path_shift", 3, nullptr},
    {"timeline_exists", 1, nullptr},
    {"timeline_get_name", 1, nullptr},
    {"timeline_add", 0, nullptr},
    {"timeline_delete", 1, nullptr},
    {"timeline_moment_clear", 2, nullptr},
    {"timeline_clear", 1, nullptr},
    {"timeline_moment_add", 3, nullptr},
    {"timeline_moment_add_script", 3, nullptr},
    {"timeline_size", 1, nullptr},
    {"timeline_max_moment", 1, nullptr},
    {"object_exists", 1, nullptr},
    {"object_get_name", 1, nullptr},
    {"object_get_sprite", 1, nullptr},
    {"object_get_solid", 1, nullptr},
    {"object_get_visible", 1, nullptr},
    {"object_get_persistent", 1, nullptr},
    {"object_get_mask", 1, nullptr},
    {"object_get_parent", 1, nullptr},
    {"object_get_physics", 1, nullptr},
    {"object_is_ancestor", 2, nullptr},
    {"object_set_sprite", 2, nullptr},
    {"object_set_solid", 2, nullptr},
    {"object_set_visible", 2, nullptr},
    {"object_set_persistent", 2, nullptr},
    {"object_set_mask", 2, nullptr},
    {"object_set_parent", 2, nullptr},
    {"object_add", 0, nullptr},
    {"object_delete", 1, nullptr},
    {"object_event_clear", 3, nullptr},
    {"object_event_add", 4, nullptr},
    {"room_exists", 1, nullptr},
    {"room_get_name", 1, nullptr},
    {"room_set_width", 2, nullptr},
    {"room_set_height", 2, nullptr},
    {"room_set_caption", 2, nullptr},
    {"room_set_persistent", 2, nullptr},
    {"room_set_background_color", 3, nullptr},
    {"room_set_background_colour", 3, nullptr},
    {"room_set_viewport", 7, nullptr},
    {"room_get_viewport", 2, nullptr},
    {"room_set_view_enabled", 2, nullptr},
    {"room_add", 0, nullptr},
    {"room_duplicate", 1, nullptr},
    {"room_assign", 2, nullptr},
    {"room_instance_add", 4, nullptr},
    {"room_instance_clear", 1, nullptr},
    {"room_get_camera", 2, nullptr},
    {"room_set_camera", 3, nullptr},
    {"asset_get_index", 1, F_AssetGetIndex},
    {"asset_get_type", 1, F_AssetGetType},
    {"sequence_length", 2, nullptr},
    {"sequence_fps", 2, nullptr},
    {"sequence_loopmode", 2, nullptr},
    {"sequence_name", 2, nullptr},
    {"sequence_get_length", 1, nullptr},
    {"sequence_get_fps", 1, nullptr},
    {"sequence_get_loopmode", 1, nullptr},
    {"sequence_get_name", 1, nullptr},
    {"sequence_get_tracks", 1, nullptr},
    {"sequence_track_get_name", 1, nullptr},
    {"sequence_track_get_type", 1, nullptr},
    {"sequence_track_get_animcurves", 1, nullptr},
    {"sequence_track_get_numkeyframes", 1, nullptr},
    {"sequence_track_get_keyframe", 2, nullptr},
    {"sequence_track_get_tracks", 1, nullptr},
    {"animcurve_get", 1, nullptr},
    {"animcurve_get_channel", 2, nullptr},
    {"animcurve_get_channel_index", 2, nullptr},
    {"animcurve_channel_evaluate", 2, nullptr},
    {"sequence_create", 0, nullptr},
    {"sequence_destroy", 1, nullptr},
    {"sequence_get", 1, nullptr},
    {"sequence_exists", 1, nullptr},
    {"animcurve_create", 0, nullptr},
    {"animcurve_destroy", 1, nullptr},
    {"animcurve_exists", 1, nullptr},
    {"animcurve_channel_new", 0, nullptr},
    {"animcurve_point_new", 0, nullptr},
    {"sequence_keyframe_new", 1, nullptr},
    {"sequence_keyframedata_new", 1, nullptr},
    {"sequence_track_new", 1, nullptr},
    {"sequence_get_objects", 1, nullptr},
    {"sequence_instance_override_object", 3, nullptr},
    {"fx_create", 1, nullptr},
    {"fx_get_name", 1, nullptr},
    {"fx_get_parameter_names", 1, nullptr},
    {"fx_get_parameter", 2, nullptr},
    {"fx_get_parameters", 1, nullptr},
    {"fx_get_single_layer", 1, nullptr},
    {"fx_set_parameter", -1, nullptr},
    {"fx_set_parameters", 2, nullptr},
    {"fx_set_single_layer", 2, nullptr},
    {"layer_set_fx", 2, nullptr},
    {"layer_get_fx", 1, nullptr},
    {"layer_clear_fx", 1, nullptr},
    {"layer_enable_fx", 2, nullptr},
    {"layer_fx_is_enabled", 1, nullptr},
    {"tag_get_asset_ids", 2, F_TagGetAssetIds},
    {"tag_get_assets", 1, F_TagGetAssets},
    {"asset_get_tags", 1, F_AssetGetTags},
    {"asset_add_tags", 2, F_AssetAddTags},
    {"asset_remove_tags", 2, F_AssetRemoveTags},
    {"asset_has_tags", 2, F_AssetHasTags},
    {"asset_has_any_tag", 2, F_AssetHasAnyTag},
    {"asset_clear_tags", 1, F_AssetClearTags},
};

// Taken from the array itself, so a new row extends both the registration loop and the set of
// error bodies without a second number to keep in step.
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

// A built-in's body is not told the name it was called by, so there is one instance per row with
// the row number fixed at compile time. F_NotAvailable<0>, for example, raises "sprite_exists() is
// not available yet". The result value is left untouched.
template <size_t Row> void F_NotAvailable(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Code_RaiseError("%s() is not available yet", kRows[Row].name);
}

// Expands the row numbers into an array of function pointers: the sequence 0, 1, 2 gives
// F_NotAvailable<0>, F_NotAvailable<1>, F_NotAvailable<2>. Element n therefore belongs to row n,
// which lets the caller index it with the row number.
template <size_t... Row> constexpr auto NotAvailableBodies(std::index_sequence<Row...>) {
    return std::array<BuiltinFunctionPtr, sizeof...(Row)>{F_NotAvailable<Row>...};
}

// The bodies that the families of paths, time lines, objects and rooms register, by name: they register
// into a scratch table so that the block keeps its own order.
std::map<std::string, BuiltinFunctionPtr> FamilyBodies() {
    // Families registered earlier already have their entries in the global table. This copy of the
    // table's fields is what keeps hold of them while the global is used for something else.
    const BuiltinFunctionTable kept = g_BuiltinFunctions;
    // The init functions below take no table argument and register through the global, so it has
    // to be empty at this point; otherwise the entries of earlier families would be collected as
    // well.
    g_BuiltinFunctions = {nullptr, 0, 0};
    Path_InitFunctions();
    TimeLine_InitFunctions();
    Object_InitFunctions();
    Room_InitFunctions();
    std::map<std::string, BuiltinFunctionPtr> bodies;
    // The names are copied into string keys, so the map does not depend on the records once they
    // are freed. If a name occurs twice, emplace keeps the entry with the lower index.
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        bodies.emplace(g_BuiltinFunctions.records[i].name, g_BuiltinFunctions.records[i].function);
    // Must come before the restore, while the global still refers to the scratch records. With the
    // two lines swapped, the call would act on the real table and the scratch records would be
    // lost.
    Function_FreeTable();
    g_BuiltinFunctions = kept;
    return bodies;
}

} // namespace

void Resource_RegisterBuiltins() {
    // Built at compile time with one entry per row, including rows that end up with another body,
    // so that the row number works directly as the index.
    static constexpr auto kNotAvailable = NotAvailableBodies(std::make_index_sequence<kRowCount>{});
    // Finished before the loop starts, so each Function_Add below goes to the real table and not
    // to the scratch one.
    const std::map<std::string, BuiltinFunctionPtr> families = FamilyBodies();
    for (size_t row = 0; row < kRowCount; ++row) {
        BuiltinFunctionPtr body = kRows[row].function;
        if (body == nullptr) {
            // For "path_add" the row has no body, so the one registered by a family under that
            // exact name is used if there is one, and the row's error body otherwise.
            // "script_exists" brings F_ScriptExists and never gets here.
            const auto found = families.find(kRows[row].name);
            body = found != families.end() ? found->second : kNotAvailable[row];
        }
        // Runs for every row, whichever body was chosen. A function without an implementation thus
        // still takes its place in the order, and later rows do not move when a body is supplied
        // for it.
        Function_Add(kRows[row].name, body, kRows[row].argumentCount);
    }
}
