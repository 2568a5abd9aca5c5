// The built-ins of the running game read their arguments first to last before they act: each struct
// standing for a number or a text is converted once, in the order the script wrote it, whether or not
// what the arguments name exists (the structs read as 0 and "0").
#include "game/game_world.h"
#include "instance/instances/instance.h"
#include "room/room.h"
#include "room/room_start.h"
#include "support/builtin_by_name.h"
#include "support/converting_struct.h"
#include "support/script_error.h"

#include <utility>
#include <string>
#include <vector>

namespace {

using BuiltinArgumentOrderTest = GameWorld;

} // namespace

// One row a built-in of each family whose arguments were once read inside one call or after a lookup:
// pattern letters as testvalues::PatternArguments takes them.
TEST_F(BuiltinArgumentOrderTest, EveryFamilyReadsItsArgumentsFirstToLast) {
    GAME_START(StartBuilt());
    CInstance* self = Run_GetCurrentRoom()->active.head;
    ASSERT_NE(self, nullptr);
    const std::pair<const char*, const char*> rows[] = {
        {"draw_highscore", "nnnn"}, {"date_compare_datetime", "nn"},
        {"date_second_span", "nn"}, {"gamepad_set_vibration", "nnn"}, {"keyboard_set_map", "nn"},
        {"collision_point", "nnnbb"}, {"collision_point_list", "nnnbbnb"},
        {"collision_rectangle_list", "nnnnnbbnb"}, {"collision_circle_list", "nnnnbbnb"},
        {"instance_position", "nnn"}, {"instance_position_list", "nnnnb"}, {"instance_place", "nnn"},
        {"instance_place_list", "nnnnb"}, {"position_empty", "nn"}, {"position_meeting", "nnn"},
        {"event_perform_object", "nnn"}, {"point_in_circle", "nnnnn"}, {"instance_create_layer", "nnnn"},
        {"position_change", "nnnb"}, {"instance_nearest", "nnn"}, {"instance_furthest", "nnn"},
        {"mp_potential_settings", "nnnb"}, {"mp_grid_create", "nnnnnn"}, {"mp_grid_clear_cell", "nnn"},
        {"mp_grid_clear_rectangle", "nnnnn"}, {"mp_grid_get_cell", "nnn"}, {"mp_grid_path", "nnnnnnb"},
        {"mp_grid_to_ds_grid", "nn"}, {"object_event_clear", "nnn"}, {"object_is_ancestor", "nn"},
        {"object_set_parent", "nn"}, {"object_set_visible", "nb"}, {"object_set_sprite", "nn"},
        {"path_assign", "nn"}, {"place_free", "nn"}, {"place_empty", "nnn"}, {"ini_key_exists", "nn"},
        {"ini_write_string", "nnn"}, {"ini_key_delete", "nn"}, {"room_assign", "nn"},
        {"tile_set_index", "nn"}, {"draw_tile", "nnnnn"}, {"display_mouse_set", "nn"},
        {"window_set_rectangle", "nnnn"}, {"window_mouse_set", "nn"}, {"window_views_mouse_set", "nn"},
        {"window_get_visible_rects", "nnnn"}, {"external_define", "nnnn0"},
        {"gamepad_set_button_threshold", "nn"}, {"gamepad_set_axis_deadzone", "nn"}, {"gamepad_test_mapping", "nn"},
        {"timeline_moment_clear", "nn"}};
    const testvalues::Held text = testvalues::Held::Text("x");
    testvalues::ExpectArgumentsReadInOrder(rows, *text.get(), [&](const char* name, std::vector<RValue>& args) {
        testvalues::Held result;
        BuiltinByName(name)(result.get(), self, self, static_cast<int32_t>(args.size()), args.data());
    });
}
