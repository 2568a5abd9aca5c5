/*
 * Pins the table of built-in variables that Runner_RegisterBuiltinVariables fills: which names the
 * instance part holds, in which order, and which of them are writable. The expected data sits in
 * two literal lists, and the fixture registers the variables before the test and frees them after
 * it. The test reads the table in two ways, by Variable_BuiltIn_GetName and by the records of
 * g_BuiltinVariables, using the same ids for both. A variable added, removed, renamed, moved or
 * given another writable flag in that part makes a comparison fail until the lists here agree.
 */
#include "runner/builtin_variable_lists.h"
#include "runtime/builtin_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The position in this list is the id expected from registration, counted from 0: "x" is 0, "y" is
// 1, "alarm" is 16 and the last name, "drawn_by_sequence", is 89, which makes 90 names. Inserting
// a name in the middle therefore shifts the id of each name after it, and sorting or regrouping
// the list would break the test although the same names are present.
const std::vector<std::string> kInstanceList = {"x",
                                                "y",
                                                "xprevious",
                                                "yprevious",
                                                "xstart",
                                                "ystart",
                                                "hspeed",
                                                "vspeed",
                                                "direction",
                                                "speed",
                                                "friction",
                                                "gravity",
                                                "gravity_direction",
                                                "in_collision_tree",
                                                "object_index",
                                                "id",
                                                "alarm",
                                                "solid",
                                                "visible",
                                                "managed",
                                                "persistent",
                                                "depth",
                                                "bbox_left",
                                                "bbox_right",
                                                "bbox_top",
                                                "bbox_bottom",
                                                "sprite_index",
                                                "image_index",
                                                "image_single",
                                                "image_number",
                                                "sprite_width",
                                                "sprite_height",
                                                "sprite_xoffset",
                                                "sprite_yoffset",
                                                "image_xscale",
                                                "image_yscale",
                                                "image_angle",
                                                "image_alpha",
                                                "image_blend",
                                                "image_speed",
                                                "mask_index",
                                                "path_index",
                                                "path_position",
                                                "path_positionprevious",
                                                "path_speed",
                                                "path_scale",
                                                "path_orientation",
                                                "path_endaction",
                                                "timeline_index",
                                                "timeline_position",
                                                "timeline_speed",
                                                "timeline_running",
                                                "timeline_loop",
                                                "async_load",
                                                "event_data",
                                                "phy_rotation",
                                                "phy_position_x",
                                                "phy_position_y",
                                                "phy_angular_velocity",
                                                "phy_linear_velocity_x",
                                                "phy_linear_velocity_y",
                                                "phy_speed_x",
                                                "phy_speed_y",
                                                "phy_angular_damping",
                                                "phy_linear_damping",
                                                "phy_bullet",
                                                "phy_fixed_rotation",
                                                "phy_active",
                                                "phy_mass",
                                                "phy_inertia",
                                                "phy_com_x",
                                                "phy_com_y",
                                                "phy_speed",
                                                "phy_dynamic",
                                                "phy_kinematic",
                                                "phy_sleeping",
                                                "phy_position_xprevious",
                                                "phy_position_yprevious",
                                                "phy_collision_points",
                                                "phy_collision_x",
                                                "phy_collision_y",
                                                "phy_col_normal_x",
                                                "phy_col_normal_y",
                                                "display_aa",
                                                "delta_time",
                                                "webgl_enabled",
                                                "layer",
                                                "in_sequence",
                                                "sequence_instance",
                                                "drawn_by_sequence"};

// The writable instance variables; every other one of the list is read-only.
const std::vector<std::string> kInstanceWritable = {"x",
                                                    "y",
                                                    "xprevious",
                                                    "yprevious",
                                                    "xstart",
                                                    "ystart",
                                                    "hspeed",
                                                    "vspeed",
                                                    "direction",
                                                    "speed",
                                                    "friction",
                                                    "gravity",
                                                    "gravity_direction",
                                                    "alarm",
                                                    "solid",
                                                    "visible",
                                                    "persistent",
                                                    "depth",
                                                    "sprite_index",
                                                    "image_index",
                                                    "image_single",
                                                    "image_xscale",
                                                    "image_yscale",
                                                    "image_angle",
                                                    "image_alpha",
                                                    "image_blend",
                                                    "image_speed",
                                                    "mask_index",
                                                    "path_position",
                                                    "path_positionprevious",
                                                    "path_speed",
                                                    "path_scale",
                                                    "path_orientation",
                                                    "path_endaction",
                                                    "timeline_index",
                                                    "timeline_position",
                                                    "timeline_speed",
                                                    "timeline_running",
                                                    "timeline_loop",
                                                    "phy_rotation",
                                                    "phy_position_x",
                                                    "phy_position_y",
                                                    "phy_angular_velocity",
                                                    "phy_linear_velocity_x",
                                                    "phy_linear_velocity_y",
                                                    "phy_speed_x",
                                                    "phy_speed_y",
                                                    "phy_angular_damping",
                                                    "phy_linear_damping",
                                                    "phy_bullet",
                                                    "phy_fixed_rotation",
                                                    "phy_active",
                                                    "layer",
                                                    "drawn_by_sequence"};

// Gives the test a freshly registered table and removes it afterwards, so that the registration
// does not carry over into other tests of the same program. The expected lists are constants
// outside the fixture and need no set-up.
class BuiltinVariableListsTest : public ::testing::Test {
  protected:
    // Registration has to come before anything reads g_InstanceBuiltinCount, the names or the
    // records, since the test body itself registers nothing.
    void SetUp() override { Runner_RegisterBuiltinVariables(); }
    // Pairs with the registration in SetUp. GoogleTest also runs it when an ASSERT ends the test
    // body early, so the table is freed on that path too.
    void TearDown() override { Variable_BuiltIn_Free(); }

    // Collects the names of the ids from "from" up to but not including "to", in ascending order,
    // so that the result can be compared with a literal list in one step. Names(0, 3) asks for ids
    // 0, 1 and 2 and should give "x", "y", "xprevious". An empty or reversed range gives an empty
    // vector. The ids are passed on unchecked, so the caller has to keep the range within the
    // registered variables.
    static std::vector<std::string> Names(int32_t from, int32_t to) {
        std::vector<std::string> names;
        // Each name is stored as a std::string of its own, so the comparison is by text and not by
        // pointer, and the result does not depend on the table staying registered.
        for (int32_t id = from; id < to; ++id)
            names.emplace_back(Variable_BuiltIn_GetName(id));
        return names;
    }
};

TEST_F(BuiltinVariableListsTest, InstanceListComesFirstInItsOrder) {
    // The count is checked first, and with ASSERT, because it bounds both loops that follow. With
    // a wrong count the test stops here with two plain numbers instead of walking the table by a
    // bound already known to be wrong. The cast brings the vector's unsigned size to the signed
    // type used for ids.
    ASSERT_EQ(g_InstanceBuiltinCount, static_cast<int32_t>(kInstanceList.size()));
    // Starting at id 0 is what proves that the instance variables come first: a variable
    // registered ahead of them would push "x" to id 1 and make the very first element differ. The
    // vector comparison covers the order as well as the names.
    EXPECT_EQ(Names(0, g_InstanceBuiltinCount), kInstanceList);
    // Gathers the names whose record is flagged writable, in id order, so the expected list must
    // keep the relative order of the full list. "gravity_direction" (id 12) is followed directly
    // by "alarm" (id 16), because ids 13 to 15 are read-only.
    std::vector<std::string> writable;
    for (int32_t id = 0; id < g_InstanceBuiltinCount; ++id)
        if (g_BuiltinVariables[id].writable) writable.emplace_back(g_BuiltinVariables[id].name);
    // One comparison covers both directions: a read-only variable that became writable shows up as
    // an extra name, and a writable one that became read-only as a gap. With the present lists, 54
    // of the 90 names are writable and the other 36 have to be left out by the loop.
    EXPECT_EQ(writable, kInstanceWritable);
}

} // namespace
