// The game-wide built-in variables over a writer-made game in its first room.
#include "builtins/dates/date_builtins.h"
#include "datawin/list_chunks.h"
#include "gfx/surface/app_surface.h"
#include "room/builtins/game_variable_hooks.h"
#include "room/room_world.h"
#include "room/run_globals.h"
#include "runner/functions/builtin_variable_lists.h"
#include "runner/run/install_order.h"
#include "runner/run/run_transitions.h"
#include "runner/state/runner_state.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/ref_string.h"
#include "script/vm/vm_frame.h"
#include "support/script_error.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

using world::Event;
using world::Object;

namespace {

// Starts a one-room game with two instances of one object, then reads and writes variables through
// the getter and setter in their registry records. The helpers look each record up by name, so the
// variables must be registered first.
class GameVariablesTest : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        Runner_InstallHooks();
        Runner_RegisterBuiltinVariables();
        Run_ResetGlobals();
        GameInfo game;
        game.header.lastInstanceId = 100010;
        game.header.roomOrder = {0};
        // No more lives logs 1, no more health logs 2.
        game.objects = {Object("thing", -1, {Event(7, 6, 1), Event(7, 9, 2)})};
        RoomInfo room;
        room.name = "rm_only";
        room.instances = {Placed(0, 100001), Placed(0, 100002)};
        game.rooms = {room};
        ASSERT_TRUE(Load(game));
        // Whatever the start prints is captured and dropped, and the log is emptied after it, so
        // that a test sees only what its own writes cause.
        testing::internal::CaptureStdout();
        Run_Start();
        testing::internal::GetCapturedStdout();
        Log().clear();
    }
    void TearDown() override {
        // The run ends while its room and variables still exist; the variable table and the world
        // go after it.
        Run_GameEnd();
        Runner_Running = false;
        Run_ReleaseGlobals();
        Variable_BuiltIn_Free();
        RoomWorld::TearDown();
    }

    static const BuiltinVariable& Record(const char* name) {
        const int32_t id = Variable_BuiltIn_Find(name);
        EXPECT_GE(id, 0) << name;
        // An unknown name fails the test but still yields record 0, so the reference never comes
        // from a negative index.
        return g_BuiltinVariables[id < 0 ? 0 : id];
    }
    static bool Read(const char* name, RValue* out, int32_t index = ARRAY_INDEX_NONE) {
        // Clears the kind so that an earlier result cannot pass for this one. Nothing is released
        // here, so out must not own a string or array.
        out->kind = RVK_UNSET;
        return Record(name).getter(nullptr, index, out);
    }
    static double Number(const char* name, int32_t index = ARRAY_INDEX_NONE) {
        RValue out{};
        EXPECT_TRUE(Read(name, &out, index)) << name;
        EXPECT_EQ(RValue_GetKind(&out), RVK_NUMBER) << name;
        return out.val;
    }
    static bool Write(const char* name, double number, int32_t index = ARRAY_INDEX_NONE) {
        RValue value{};
        RValue_SetReal(&value, number);
        return Record(name).setter(nullptr, index, &value);
    }
    // Takes over the caller's value: its string is released after the setter has run, so the
    // caller must not use or free it again.
    static bool WriteValue(const char* name, RValue value, int32_t index = ARRAY_INDEX_NONE) {
        const bool written = Record(name).setter(nullptr, index, &value);
        RValue_Free(&value);
        return written;
    }
    static std::string Text(const char* name) {
        RValue out{};
        EXPECT_TRUE(Read(name, &out));
        // The text is copied out before the value that holds it is released.
        const std::string text = RValue_StringOrEmpty(&out);
        RValue_Free(&out);
        return text;
    }
};

TEST_F(GameVariablesTest, ArgumentsOfTheRunningScript) {
    RValue arguments[2];
    RValue_SetReal(&arguments[0], 10);
    RValue_SetReal(&arguments[1], 20);
    VMExecContext context{};
    // The context points at the local array, so the previous context has to be put back before the
    // test returns.
    context.arguments = reinterpret_cast<uint8_t*>(arguments);
    context.argumentCount = 2;
    VMExecContext* previous = g_pCurrentExecContext;
    g_pCurrentExecContext = &context;

    // The index and the number in the name both count from 0, so both forms reach the second
    // argument, 20.
    EXPECT_EQ(Number("argument", 1), 20);
    EXPECT_EQ(Number("argument1"), 20);
    EXPECT_EQ(Number("argument_count"), 2);
    RValue out{};
    // With two arguments given, the numbered form reads a missing one as undefined, while the
    // indexed form raises the error.
    EXPECT_TRUE(Read("argument3", &out));
    EXPECT_EQ(RValue_GetKind(&out), RVK_UNDEFINED);
    const std::string missing = "illegal access of argument, argument is not provided to script";
    EXPECT_EQ(testvalues::ErrorOf([&] { Read("argument", &out, 3); }), missing);
    // Writes reach only the arguments the script was given.
    EXPECT_TRUE(Write("argument0", 5));
    EXPECT_EQ(arguments[0].val, 5);
    EXPECT_EQ(testvalues::ErrorOf([] { Write("argument", 1, 2); }), missing);
    // Index 2 is one past the last argument. Here the numbered form raises the error too, unlike
    // when it reads.
    EXPECT_EQ(testvalues::ErrorOf([] { Write("argument2", 1); }), missing);

    g_pCurrentExecContext = previous;
}

TEST_F(GameVariablesTest, ConstantsAndRoomState) {
    RValue nan{};
    Read("NaN", &nan);
    // NaN is unequal even to itself, so an equality check could not pass.
    EXPECT_TRUE(std::isnan(nan.val));
    EXPECT_EQ(Number("infinity"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Number("room"), 0);
    EXPECT_EQ(Number("room_first"), 0);
    EXPECT_EQ(Number("instance_count"), 2);
    EXPECT_EQ(Number("instance_id", 1), 100002);
    EXPECT_EQ(Number("instance_id", 2), -4); // instance_count is past the end
    // The width is held as a whole number: 320.5 reads back as 320.
    Write("room_width", 320.5);
    EXPECT_EQ(Number("room_width"), 320);
    EXPECT_EQ(Text("game_display_name"), "Game"); // the writer's display name
}

TEST_F(GameVariablesTest, RoomSpeedBelowOneIsRefused) {
    // Selects the older format, which keeps the speed in the current room.
    g_LoadedGame.newerLayout = false;
    Write("room_speed", 45);
    EXPECT_EQ(Number("room_speed"), 45);
    // 0.4 is refused although it is above zero, and so is NaN, which fails every ordered
    // comparison. The 45 set before must survive both.
    for (double refused : {0.4, std::nan("")})
        EXPECT_EQ(testvalues::ErrorOf([&] { Write("room_speed", refused); }),
                  "Trying to set the room speed to a value <= 0.");
    EXPECT_EQ(Number("room_speed"), 45);
    // Without a room the older format has nowhere to keep the speed.
    CRoom* room = Run_GetCurrentRoom();
    Run_SetCurrentRoom(nullptr);
    // The write still reports success, but nothing is stored and the read answers -1.
    EXPECT_TRUE(Write("room_speed", 20));
    EXPECT_EQ(Number("room_speed"), -1);
    Run_SetCurrentRoom(room);
}

TEST_F(GameVariablesTest, LivesAndHealthRunTheirEventsOnceWhenTheyRunOut) {
    Write("lives", 2);
    EXPECT_TRUE(Log().empty());
    // Going from 2 to -5 crosses zero, so script 1 runs once for each of the two instances. The
    // next write, -7, starts from a count already run out and adds nothing to the log.
    Write("lives", -5);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:100001", "1:100002"}));
    Write("lives", -7);
    EXPECT_EQ(Log().size(), 2u);
    Log().clear();
    // Exactly 0 already counts as run out.
    Write("health", 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"2:100001", "2:100002"}));
}

TEST_F(GameVariablesTest, TransitionKindStaysZeroAndLogsEachWrite) {
    testing::internal::CaptureStdout();
    Write("transition_kind", 3);
    Write("transition_kind", 4);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Number("transition_kind"), 0);
    const std::string line = "BUG: Room transitions don't function well - setting to 0";
    const size_t first = output.find(line);
    // Must stop the test on a miss: npos + 1 wraps to 0, and the second search would start over
    // from the beginning.
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_NE(output.find(line, first + 1), std::string::npos);
}

TEST_F(GameVariablesTest, ViewsUseViewZeroOutsideTheEightAndNoteChanges) {
    // Static so that the hook can count without capturing anything, and set to 0 again in case the
    // test is repeated in one process.
    static int changes = 0;
    changes = 0;
    GameVariables_SetHooks({[] { ++changes; }});
    // Views run from 0 to 7, so index 9 falls back to view 0 for the write and for the read below.
    Write("view_wview", 300, 9);
    EXPECT_EQ(Run_GetCurrentRoom()->views[0].wview, 300);
    EXPECT_EQ(Number("view_wview", 9), 300);
    // Ports are rounded to whole numbers: 12.6 becomes 13.
    Write("view_xport", 12.6, 3);
    EXPECT_EQ(Number("view_xport", 3), 13);
    EXPECT_EQ(changes, 2);
    // Without a room the surface and camera writes change nothing.
    CRoom* room = Run_GetCurrentRoom();
    Run_SetCurrentRoom(nullptr);
    EXPECT_TRUE(Write("view_surface_id", 4));
    EXPECT_TRUE(Write("view_camera", 4));
    EXPECT_EQ(Number("view_camera"), 0);
    Write("view_wview", 1);
    // Three writes without a room raise the count only from 2 to 3, so just one of them notes a
    // change.
    EXPECT_EQ(changes, 3);
    Run_SetCurrentRoom(room);
    // The hook would otherwise stay installed for later tests.
    GameVariables_SetHooks({});
}

TEST_F(GameVariablesTest, CaptionsKeepOnlyStrings) {
    EXPECT_EQ(Text("caption_lives"), "Lives: ");
    RValue text{};
    RValue_SetString(&text, "Ships: ");
    WriteValue("caption_lives", text);
    EXPECT_EQ(Text("caption_lives"), "Ships: ");
    // A number is ignored and the earlier string stays; error_last below follows the same rule.
    Write("caption_lives", 3);
    EXPECT_EQ(Text("caption_lives"), "Ships: ");
    RValue lastError{};
    RValue_SetString(&lastError, "earlier");
    WriteValue("error_last", lastError);
    Write("error_last", 3);
    EXPECT_EQ(Text("error_last"), "earlier");
}

// A new run starts from the application surface's and the GUI's defaults, whatever the run before set.
TEST_F(GameVariablesTest, ARunStartsWithTheSurfaceAndGuiDefaults) {
    // Each value set here differs from its default, so a field that the reset skipped would show
    // up below.
    GR_AppSurface().enabled = false;
    GR_AppSurface().keepAspect = true;
    GR_AppSurface().requestedWidth = 320;
    GR_Gui().width = 200;
    GR_Gui().maximise = true;
    Run_ResetGlobals();
    EXPECT_TRUE(GR_AppSurface().enabled);
    EXPECT_FALSE(GR_AppSurface().keepAspect);
    EXPECT_EQ(GR_AppSurface().requestedWidth, -1);
    EXPECT_EQ(GR_AppSurface().id, kNoAppSurface);
    EXPECT_EQ(GR_Gui().width, -1);
    EXPECT_FALSE(GR_Gui().maximise);
}

// The calendar variables break the clock down as the date built-ins do: in local time, or in UTC after
// date_set_timezone(1). A zone fourteen hours ahead keeps every local hour apart from the UTC one.
TEST_F(GameVariablesTest, CalendarVariablesFollowTheDatesTimeZone) {
    const char* tz = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned; afterwards tz only
    // tells whether the variable was set.
    const std::string savedTz = tz != nullptr ? tz : "";
    // POSIX offsets count westward, so -14 means ahead of UTC: 12:00 UTC is 02:00 on the next
    // local day.
    setenv("TZ", "XXX-14", 1);
    tzset();
    for (const bool utc : {false, true}) {
        Date_SetUTC(utc);
        // Read between two breakdowns of the clock that agree, so that no hour turns meanwhile.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::time_t before = std::time(nullptr);
            const double hour = Number("current_hour");
            const double day = Number("current_day");
            const double year = Number("current_year");
            const std::time_t after = std::time(nullptr);
            std::tm first{}, last{};
            utc ? gmtime_r(&before, &first) : localtime_r(&before, &first);
            utc ? gmtime_r(&after, &last) : localtime_r(&after, &last);
            // Day and year can only turn together with the hour, so equal hours vouch for all
            // three readings. Otherwise the clock is read again, at most three times.
            if (first.tm_hour != last.tm_hour) continue;
            EXPECT_EQ(hour, first.tm_hour) << (utc ? "UTC" : "local");
            EXPECT_EQ(day, first.tm_mday) << (utc ? "UTC" : "local");
            EXPECT_EQ(year, first.tm_year + 1900) << (utc ? "UTC" : "local");
            break;
        }
    }
    Date_SetUTC(false);
    // A TZ that was not set is removed rather than left empty, since the two can select different
    // zones.
    if (tz != nullptr)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library take up the restored zone.
    tzset();
}

} // namespace
