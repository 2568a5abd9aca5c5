// What every gameplay event relies on, on the running game: comparisons within the script epsilon,
// variables of another object's instances, destroying self twice, the view scripts' 64-bit what-codes
// and motion values kept in single precision.
#include "game/game_functions.h"
#include "game/progress/progress_steps.h"
#include "game/ram_world.h"
#include "support/script_error.h"

#include <cmath>
#include <string>

namespace {

using PlaySteps = RamWorld;

// NaN equals nothing, not even itself, so a value of another kind fails the EXPECT_EQ it is used
// in instead of passing on whatever val happens to hold.
double Number(const RValue* value) {
    return RValue_GetKind(value) == RVK_NUMBER ? value->val : std::nan("");
}

TEST_F(PlaySteps, ComparisonsCountNumbersWithinTheEpsilonAsEqual) {
    RValue undefined{};
    RValue_SetUndefined(&undefined);
    // The rows close in on the epsilon from both sides: 0.000005 above 0 still counts as equal,
    // 0.00002 no longer does. A strict test is therefore false inside the band, while >= is true
    // there even for -0.000005.
    const struct {
        double value;
        const char* test;
        double against;
        bool expected;
    } cases[] = {
        {0.000005, ">", 0, false},
        {0.00002, ">", 0, true},
        {31, ">", 30, true},
        {30, ">", 30, false},
        {30.999995, "<", 31, false},
        {30, "<", 31, true},
        {1.0000000000000007, "<", 1, false},
        {-0.000005, ">=", 0, true},
        {-0.0001, ">=", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " " + c.test + " " + std::to_string(c.against));
        const RValue value = Play_Number(c.value), against = Play_Number(c.against);
        const std::string test = c.test;
        // Any text other than > and < falls through to Play_AtLeast, which takes both sides as
        // RValues where the other two take a plain double on the right.
        const bool answer = test == ">"   ? Progress_Greater(&value, c.against)
                            : test == "<" ? Play_Less(&value, c.against)
                                          : Play_AtLeast(&value, &against);
        EXPECT_EQ(answer, c.expected);
    }
    const RValue zero = Play_Number(0);
    // False from Play_Less does not mean at least: with undefined on the left, all three
    // comparisons answer false.
    EXPECT_FALSE(Play_Less(&undefined, 0)) << "values that cannot be ordered";
    EXPECT_FALSE(Play_AtLeast(&undefined, &zero));
    EXPECT_FALSE(Progress_Greater(&undefined, 0));
}

TEST_F(PlaySteps, AnotherObjectsVariablesByObjectIndex) {
    GAME_START(StartPlay());
    RValue out{};
    // The first half runs before any ram exists. The plain read and write raise an error then,
    // whereas the Slot forms pass silently.
    EXPECT_EQ(testvalues::ErrorOf([&] { Play_ReadOnObject(OBJ_RAM, GV_x, &out); }),
              "Unable to find any instance for object index '6' name 'obj_RAM'");
    Play_ReadSlotOnObject(OBJ_RAM, GV_kick, &out);
    EXPECT_EQ(RValue_GetKind(&out), RVK_UNSET) << "no ram: nothing read, no error";
    const RValue one = Play_Number(1), turned = Play_Number(190);
    EXPECT_NE(testvalues::ErrorOf([&] { Play_WriteOnObject(OBJ_RAM, GV_direction, &turned); }), "");
    EXPECT_EQ(testvalues::ErrorOf([&] { Play_WriteSlotOnObject(OBJ_RAM, GV_bounce, &one); }), "");

    CInstance* ram = MakeRam(700, 300);
    Play_ReadOnObject(OBJ_RAM, GV_x, &out);
    EXPECT_EQ(Number(&out), 700);
    Play_ReadSlotOnObject(OBJ_RAM, GV_kick, &out);
    EXPECT_EQ(Number(&out), 0);
    Play_WriteSlotOnObject(OBJ_RAM, GV_bounce, &one);
    EXPECT_EQ(GameDriver::InstanceNumber(ram, GV_bounce), 1);
    SetNumber(ram, GV_speed, 10);
    Play_WriteOnObject(OBJ_RAM, GV_direction, &turned); // through the setter: hspeed follows
    EXPECT_EQ(ram->direction, 190);
    // With speed 10 and direction 190 this is about -9.848, so a write that skipped the setter
    // would leave hspeed far outside the tolerance.
    EXPECT_NEAR(ram->hspeed, 10 * std::cos(190 * M_PI / 180), 1e-4);
    // Here the target is given by a value holding the ram's id, not by an object index, and the
    // write must reach that same instance.
    RValue target{};
    Progress_Read(ram, GV_id, &target);
    const RValue back = Play_Number(-1);
    Play_WriteOnValue(&target, GV_image_xscale, &back);
    EXPECT_EQ(ram->image_xscale, -1);
    RValue_Free(&out);
    RValue_Free(&target);
}

TEST_F(PlaySteps, DestroyingSelfTwiceRunsTheDestroyEventOnce) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam();
    Instance_Destroy(ram);
    Instance_Destroy(ram);
    EXPECT_EQ(GameDriver::Count(OBJ_RAM), 0);
    EXPECT_EQ(GameDriver::Count(OBJ_RAM_DEAD), 1);
    // The whole list is compared, so a second run of the event would show as an extra sound here
    // and as a second OBJ_RAM_DEAD above.
    EXPECT_EQ(progress::Calls(), std::vector<std::string>{"audio_play_sound(11)"});
}

TEST_F(PlaySteps, ViewWhatCodesArriveAsSixtyFourBitIntegers) {
    GAME_START(StartPlay());
    Play_ViewSet(nullptr, nullptr, 0, 123);
    Play_ViewSet(nullptr, nullptr, 1, -45);
    // Only codes 0 and 1 were set; 2 and 3 must still answer 1920 and 1080.
    const double expected[4] = {123, -45, 1920, 1080};
    for (int64_t what = 0; what < 4; ++what)
        EXPECT_EQ(View(what), expected[what]) << "what-code " << what;
}

TEST_F(PlaySteps, MotionValuesReadBackInSinglePrecision) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam();
    // For the direction, the order of rounding matters: 370.1 becomes a float first, about
    // 370.100006, and then loses 360. That gives about 10.100006, which is not the float nearest
    // to 10.1.
    const struct {
        GameVariable v;
        double written, read;
    } cases[] = {
        {GV_speed, 0.1, static_cast<double>(0.1f)},
        {GV_x, 960.3, static_cast<double>(960.3f)},
        {GV_direction, 370.1, static_cast<double>(static_cast<float>(370.1) - 360)},
        {GV_speed, 0.000005, static_cast<double>(0.000005f)},
    };
    for (const auto& c : cases) {
        SetNumber(ram, c.v, c.written);
        EXPECT_EQ(GameDriver::InstanceNumber(ram, c.v), c.read) << c.written;
    }
    // This relies on the last row of the table having left the speed at 0.000005.
    RValue speed{};
    Progress_Read(ram, GV_speed, &speed);
    EXPECT_FALSE(Progress_Greater(&speed, 0)) << "a speed of 0.000005 is no speed";
}

// Every event of the ram, the dead ram, the trails and the zone has its body.
TEST(PlayBindings, TheRamFamilyHasNoEventLeftUnbuilt) {
    int32_t events = 0;
    for (int32_t n = 0; n < kGameFunctionCount; ++n) {
        const GameCodeEntry& entry = Game_CodeEntry(n);
        // The range takes in both ends and depends on the family's object indices lying next to
        // each other.
        if (entry.object < OBJ_RAM || entry.object > OBJ_ZONE) continue;
        ++events;
        EXPECT_NE(entry.event, Game_EmptyEvent) << entry.name;
    }
    // The exact count keeps the loop from passing with nothing checked, and has to change when an
    // event is added to or removed from these objects.
    EXPECT_EQ(events, 22);
}

} // namespace
