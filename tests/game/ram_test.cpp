// The ram on the running game: its kick, drift, dead zone, rebound, camera lean and shake, trails, the
// Escape key, where its Create puts the mouse, what kills it on touch and what its family draws, played
// with the scripted mouse.
#include "builtins/math/math_builtins.h"
#include "game/ram_world.h"
#include "gfx/draw/draw_state.h"
#include "instance/instances/instance_flags.h"
#include "sprite/sprite_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace {

using progress::Calls;

// The ram's box reaches this far right of its origin (a 100 x 80 box, origin 50 px from its left).
constexpr double kBoxRight = 50;

// The shadows that the Draw events lay (draw_ellipse_colour's arguments), each with the draw alpha
// at its call.
struct RamShadow {
    std::vector<double> args;
    float alpha;
};

std::vector<RamShadow>& RamShadows() {
    static std::vector<RamShadow> shadows;
    return shadows;
}

void SpyRamShadow(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RamShadow shadow{{}, GR_Draw_GetAlpha()};
    for (int32_t i = 0; i < argc; ++i)
        shadow.args.push_back(RValue_ToReal(&args[i]));
    RamShadows().push_back(shadow);
}

// The window and the display as the ram's Create finds them (a 2560 x 1440 display), and where it put
// the mouse.
struct RamScreen {
    bool fullscreen = false;
    std::vector<double> mouseSet;
};

RamScreen& RamScreenSeen() {
    static RamScreen screen;
    return screen;
}

void SpyRamFullscreen(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetBool(result, RamScreenSeen().fullscreen);
}
void SpyRamDisplayWidth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, 2560);
}
void SpyRamDisplayHeight(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, 1440);
}
void SpyRamMouseSet(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    for (int32_t i = 0; i < argc; ++i)
        RamScreenSeen().mouseSet.push_back(RValue_ToReal(&args[i]));
}

// The instance whose variables the spies below change as script code run by the call could: they
// remove the variable the ram is about to store the call's result in (variable_struct_remove), then
// add variables of new names, the first of which takes the removed variable's storage.
CInstance* s_changed = nullptr;
int32_t s_addedNames = 0;

void ChangeVariables(const char* removed) {
    if (s_changed == nullptr) return;
    BuiltinFunctionPtr remove = nullptr;
    Function_GetById(Function_FindBuiltin("variable_struct_remove"), nullptr, &remove, nullptr);
    ASSERT_NE(remove, nullptr);
    RValue args[2]{};
    RValue_SetReal(&args[0], s_changed->id);
    RValue_SetString(&args[1], removed);
    RValue result{};
    remove(&result, s_changed, s_changed, 2, args);
    RValue_Free(&args[1]);
    char name[32];
    for (int32_t i = 0; i < 40; ++i) {
        std::snprintf(name, sizeof name, "added_%d", s_addedNames++);
        RValue_SetReal(s_changed->GetOrCreateByName(name), 1);
    }
}

void SpyChangingDisplayWidth(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    ChangeVariables("x_mouse");
    RValue_SetReal(result, 2560);
}
void SpyChangingPointDistance(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    ChangeVariables("view");
    RValue_SetReal(result, 400);
}
void SpyChangingPlaySound(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    ChangeVariables("dead");
}

class RamRun : public RamWorld {
  protected:
    // Points the game's record of f at a spy.
    static void Spy(GameFunction f, const char* name, BuiltinFunctionPtr spy, int32_t argc) {
        Function_Add(name, spy, argc);
        g_GameFunctionRecords[f].id = Function_FindBuiltin(name);
    }

    // Runs frames one by one, noting how far the ram moved along x in each.
    std::vector<float> Moves(CInstance* ram, int32_t frames) {
        std::vector<float> moves;
        for (int32_t i = 0; i < frames; ++i) {
            const float before = ram->x;
            driver.Frames(1);
            moves.push_back(ram->x - before);
        }
        return moves;
    }

    // A left press in the next frame.
    void Click() {
        driver.Press();
        driver.Frames(1);
        driver.Release();
    }
};

// The mouse stays on the window's centre and the ram is placed around it.
TEST_F(RamRun, AKickFromRestCoversNineteenDownToOnePixelsThenStops) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam(920, 540); // the mouse inside its box, right of its origin
    Wake();
    driver.Frames(1);
    ASSERT_EQ(ram->speed, 0);
    ASSERT_EQ(ram->x, 920);

    driver.Press();
    std::vector<float> moves = Moves(ram, 1);
    driver.Release();
    const std::vector<float> rest = Moves(ram, 19);
    moves.insert(moves.end(), rest.begin(), rest.end());
    std::vector<float> expected;
    for (int32_t d = 19; d >= 0; --d)
        expected.push_back(static_cast<float>(d));
    EXPECT_EQ(moves, expected);
    EXPECT_EQ(ram->x, 920 + 190);
    EXPECT_EQ(GameDriver::InstanceNumber(ram, GV_kick), 1) << "the frame that moved 0 still kicks";
    driver.Frames(1);
    EXPECT_EQ(GameDriver::InstanceNumber(ram, GV_kick), 0) << "the Step after finds the speed at 0";
    EXPECT_EQ(ram->speed, 0);
    driver.Frames(1);
    EXPECT_GT(ram->speed, 0) << "drifting again, back towards the mouse";
    EXPECT_EQ(ram->direction, 180);
    EXPECT_EQ(Calls(), std::vector<std::string>{"audio_play_sound(1)"});
}

TEST_F(RamRun, AKickWhileDriftingAtSevenMovesTwentySixInTheClickFrame) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam(static_cast<float>(MouseX() - 140 - kBoxRight), 540); // box 140 px left of it
    Wake();
    EXPECT_EQ(Moves(ram, 1), std::vector<float>{7}) << "the first drifting Step";
    driver.Press();
    EXPECT_EQ(Moves(ram, 1), std::vector<float>{26});
    EXPECT_EQ(ram->speed, 26);
}

TEST_F(RamRun, ClicksInTheFirstThirtyOneStepsChangeNothingWhileTheCameraLeans) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam();
    driver.MoveMouse(1500, 800);
    for (int32_t frame = 1; frame <= 31; ++frame) {
        Click();
        ASSERT_EQ(ram->x, 960) << "frame " << frame;
        ASSERT_EQ(ram->y, 540);
        ASSERT_EQ(ram->speed, 0);
        ASSERT_EQ(GameDriver::InstanceNumber(ram, GV_kick), 0);
        ASSERT_EQ(GameDriver::InstanceNumber(ram, GV_kick_delay), frame);
    }
    EXPECT_TRUE(Calls().empty());
    // The camera's centre lies a quarter of the way towards the mouse (whose room point moves with the
    // camera, so the lean settles where both agree).
    EXPECT_GT(View(0), 100);
    EXPECT_NEAR(View(0), (GameDriver::BuiltinNumber(GV_mouse_x, ram) - 960) / 4, 1);
    EXPECT_NEAR(View(1), (GameDriver::BuiltinNumber(GV_mouse_y, ram) - 540) / 4, 1);
    Click();
    EXPECT_EQ(GameDriver::InstanceNumber(ram, GV_kick), 1) << "the 32nd frame's press kicks";
    EXPECT_EQ(Calls(), std::vector<std::string>{"audio_play_sound(1)"});
}

TEST_F(RamRun, WithinTenPixelsOfItsBoxTheRamStopsAndKeepsItsFacing) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam(1300, 540);
    Wake();
    driver.Frames(3);
    ASSERT_EQ(ram->image_xscale, -1) << "drifting left";
    ASSERT_GT(ram->speed, 0);
    // Now its box ends 5 px left of the mouse: still, and still facing left.
    SetNumber(ram, GV_x, MouseX() - 5 - kBoxRight);
    driver.Frames(1);
    EXPECT_EQ(ram->speed, 0);
    EXPECT_EQ(ram->image_xscale, -1);
    EXPECT_EQ(Moves(ram, 2), (std::vector<float>{0, 0}));
    // A click there kicks towards the mouse from the ram's origin.
    driver.Press();
    EXPECT_EQ(Moves(ram, 1), std::vector<float>{19});
    EXPECT_EQ(ram->direction, 0);
}

TEST_F(RamRun, SmallNegativeSpeedsMoveTheRamBackTwiceBeforeItDriftsAgain) {
    const struct {
        const char* name;
        bool rebound;
    } cases[] = {{"kick from a drift of 0.6", false}, {"rebound from 5", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GAME_START(StartPlay());
        CInstance* ram = MakeRam(static_cast<float>(c.rebound ? 920 : MouseX() - 12 - kBoxRight), 540);
        Wake();
        if (c.rebound) {
            driver.Frames(1);
            SetNumber(ram, GV_kick, 1);
            SetNumber(ram, GV_bounce, 1);
            SetNumber(ram, GV_direction, 0);
            SetNumber(ram, GV_speed, 5); // 3, 1, then -1
        } else {
            driver.Frames(1);
            ASSERT_NEAR(ram->speed, 0.6, 1e-5);
            driver.Press(); // 20.6, then 19.6 ... 0.6, then -0.4
        }
        std::vector<float> moves;
        std::vector<double> kicks, bounces;
        for (int32_t i = 0; i < 24; ++i) {
            moves.push_back(Moves(ram, 1)[0]);
            driver.Release();
            kicks.push_back(GameDriver::InstanceNumber(ram, GV_kick));
            bounces.push_back(GameDriver::InstanceNumber(ram, GV_bounce));
            if (kicks.back() == 0) break;
        }
        const size_t n = moves.size();
        ASSERT_GE(n, 3u);
        const float back = c.rebound ? -1.0f : -0.4f;
        EXPECT_NEAR(moves[n - 2], back, 1e-4) << "the frame whose Step took the speed below 0";
        EXPECT_EQ(moves[n - 1], moves[n - 2]) << "the next frame moves the same, its Step resets the kick";
        EXPECT_EQ(kicks[n - 2], 1);
        EXPECT_EQ(bounces[n - 1], 0);
        EXPECT_NEAR(ram->speed, back, 1e-4) << "the reset leaves the speed";
        driver.Frames(1);
        EXPECT_GE(ram->speed, 0) << "the Step after drifts";
        driver.Stop();
    }
}

TEST_F(RamRun, ShakeOfTwentyJittersTheCameraThenDecaysByOneAStep) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam();
    SetGlobal(GV_view_shake, 20);
    int32_t jittered = 0;
    for (int32_t shake = 19; shake >= -2; --shake) {
        // The lean the Step computes from the mouse's room point before the camera moves.
        const float mouseX = static_cast<float>(GameDriver::BuiltinNumber(GV_mouse_x, ram));
        const float mouseY = static_cast<float>(GameDriver::BuiltinNumber(GV_mouse_y, ram));
        const float view = std::hypot(mouseX - 960.0f, mouseY - 540.0f) / 4;
        const float d = Math_PointDirection(960, 540, mouseX, mouseY);
        driver.Frames(1);
        const int32_t bound = std::max(shake, 0);
        ASSERT_EQ(GameDriver::GlobalNumber(GV_view_shake), bound);
        for (const double jitter : {View(0) - Math_LengthDirX(view, d), View(1) - Math_LengthDirY(view, d)}) {
            // Within a pixel: the second axis leans from the mouse's room point after the first moved.
            EXPECT_LE(std::fabs(jitter), bound + 1);
            if (std::fabs(jitter) > 0.5) ++jittered;
        }
    }
    EXPECT_GT(jittered, 10);
    SetGlobal(GV_view_shake, -5);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::GlobalNumber(GV_view_shake), 0) << "a negative shake is reset";
    EXPECT_NE(ram, nullptr);
}

// Trails come from alarms that first fire in frame 10 and then every 4 frames, and only while the
// ram is faster than 10: dust while drifting, the kick trail while kicking.
TEST_F(RamRun, TrailsFollowTheAlarmsOnlyAboveSpeedTen) {
    GAME_START(StartPlay());
    CInstance* ram = MakeRam(300, 540);
    SetNumber(ram, GV_kick_delay, 31); // awake at once: drifting fast from the first frame
    MouseAtCentre();
    std::set<int64_t> seen;
    std::set<float> rises;
    const std::set<float> kRises = {-3, -2, -1};
    struct Made {
        int32_t frame;
        int32_t object;
        float speed, x, y; // the ram's before that frame
    };
    std::vector<Made> made;
    std::map<int64_t, int32_t> madeAt, goneAt;
    for (int32_t frame = 1; frame <= 80; ++frame) {
        if (frame == 50) driver.Press();
        const float speed = ram->speed, x = ram->x, y = ram->y, scale = ram->image_xscale;
        driver.Frames(1);
        driver.Release();
        for (int32_t object : {int32_t{OBJ_RAM_TRAIL}, int32_t{OBJ_RAM_KICK_TRAIL}})
            for (CInstance* trail : GameDriver::All(object))
                if (seen.insert(trail->id).second) {
                    made.push_back({frame, object, speed, x, y});
                    madeAt[trail->id] = frame;
                    const bool dust = object == OBJ_RAM_TRAIL;
                    // Made before the frame's motion, which has moved the dust already.
                    EXPECT_EQ(trail->x, x - (dust ? 60 : 80) * scale);
                    EXPECT_EQ(trail->y - trail->vspeed, y - (dust ? 10 : 60));
                    EXPECT_EQ(trail->depth, -(y - (dust ? 10 : 60)));
                    EXPECT_FLOAT_EQ(trail->image_speed, 0.2f);
                    if (!dust) {
                        EXPECT_EQ(trail->vspeed, 0);
                    }
                }
        for (CInstance* dust : GameDriver::All(OBJ_RAM_TRAIL))
            rises.insert(dust->vspeed);
        for (const auto& [id, at] : madeAt) {
            CInstance* trail = CInstance::Find(id);
            if (goneAt.count(id) == 0 && (trail == nullptr || (trail->flags & INSTANCE_DEAD) != 0))
                goneAt[id] = frame;
        }
    }
    for (const auto& [id, at] : madeAt)
        if (at <= 55) {
            ASSERT_EQ(goneAt.count(id), 1u) << "made in frame " << at;
            EXPECT_EQ(goneAt[id] - at, 20) << "one pass of four frames at 0.2 a step";
        }
    EXPECT_GE(rises.size(), 2u);
    EXPECT_TRUE(std::includes(kRises.begin(), kRises.end(), rises.begin(), rises.end()))
        << "each puff rises 1, 2 or 3 px a step";
    ASSERT_GE(made.size(), 4u);
    int32_t kicks = 0;
    for (const Made& m : made) {
        SCOPED_TRACE("frame " + std::to_string(m.frame));
        EXPECT_GE(m.frame, 10);
        EXPECT_EQ((m.frame - 10) % 4, 0);
        EXPECT_GT(m.speed, 10);
        if (m.object == OBJ_RAM_KICK_TRAIL) ++kicks;
    }
    EXPECT_GE(kicks, 1);
    EXPECT_LT(kicks, static_cast<int32_t>(made.size()));
}

// In full screen the Create puts the mouse in the middle of the display, else in the middle of view 0's
// port (made 1600 x 900 here, so that neither is the arena's centre).
TEST_F(RamRun, CreateCentresTheMouseOnTheDisplayInFullScreenElseOnViewZerosPort) {
    GAME_START(StartPlay());
    Spy(GF_window_get_fullscreen, "spy_ram_fullscreen", SpyRamFullscreen, 0);
    Spy(GF_display_get_width, "spy_ram_display_width", SpyRamDisplayWidth, 0);
    Spy(GF_display_get_height, "spy_ram_display_height", SpyRamDisplayHeight, 0);
    Spy(GF_window_mouse_set, "spy_ram_mouse_set", SpyRamMouseSet, 2);
    const RValue view = Play_Number(0), width = Play_Number(1600), height = Play_Number(900);
    RValue result{};
    Play_Call(nullptr, nullptr, &result, GF_view_set_wport, {&view, &width});
    Play_Call(nullptr, nullptr, &result, GF_view_set_hport, {&view, &height});
    RValue_Free(&result);
    const struct {
        bool fullscreen;
        double x, y;
    } cases[] = {{false, 800, 450}, {true, 1280, 720}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullscreen ? "full screen" : "in a window");
        RamScreenSeen() = {c.fullscreen, {}};
        CInstance* ram = MakeRam();
        EXPECT_EQ(GameDriver::InstanceNumber(ram, GV_x_mouse), c.x);
        EXPECT_EQ(GameDriver::InstanceNumber(ram, GV_y_mouse), c.y);
        EXPECT_EQ(RamScreenSeen().mouseSet, (std::vector<double>{c.x, c.y}));
    }
}

// The calls whose results the ram keeps in its own variables may run script code that removes those
// variables and adds others: the results land in the variables all the same.
TEST_F(RamRun, ResultsKeptInTheRamsVariablesSurviveCallsThatChangeThem) {
    GAME_START(StartPlay());
    Spy(GF_window_get_fullscreen, "spy_ram_changing_fullscreen", SpyRamFullscreen, 0);
    Spy(GF_display_get_width, "spy_ram_changing_display_width", SpyChangingDisplayWidth, 0);
    Spy(GF_display_get_height, "spy_ram_changing_display_height", SpyRamDisplayHeight, 0);
    Spy(GF_point_distance, "spy_ram_changing_point_distance", SpyChangingPointDistance, 4);
    Spy(GF_audio_play_sound, "spy_ram_changing_play_sound", SpyChangingPlaySound, 3);
    RamScreenSeen() = {true, {}};
    // Create: x_mouse = display_get_width () / 2.
    s_changed = Command_CreateInstance(OBJ_RAM, 960, 540, 0);
    CInstance* ram = s_changed;
    ASSERT_NE(ram, nullptr);
    EXPECT_EQ(GameDriver::InstanceNumber(ram, GV_x_mouse), 1280);
    // Step: view = point_distance (...) / 4.
    driver.Frames(1);
    EXPECT_EQ(GameDriver::InstanceNumber(ram, GV_view), 100);
    // Destroy: dead = the new dead ram, whose Create plays a sound; its direction is set through dead.
    SetNumber(ram, GV_direction, 0);
    Instance_Destroy(ram);
    s_changed = nullptr;
    CInstance* dead = GameDriver::First(OBJ_RAM_DEAD);
    ASSERT_NE(dead, nullptr);
    EXPECT_EQ(dead->direction, 180);
}

// A rocket along the top and a laser kill the ram through its own collision events, in the frame they
// touch it: neither has left a damage area that could act in that frame.
TEST_F(RamRun, ARocketAlongTheTopOrALaserDestroysTheRamInTheFrameItTouches) {
    const struct {
        int32_t object;
        float y;
    } cases[] = {{OBJ_ROCKET_TOP, 530}, {OBJ_LAZER, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Game_ObjectName(c.object));
        GAME_START(StartPlay());
        MakeRam();
        ASSERT_NE(Command_CreateInstance(c.object, 960, c.y, 0), nullptr);
        driver.Frames(1);
        EXPECT_EQ(GameDriver::Count(OBJ_RAM), 0);
        EXPECT_EQ(GameDriver::Count(OBJ_RAM_DEAD), 1) << "through its Destroy event";
        if (c.object == OBJ_LAZER) {
            EXPECT_EQ(GameDriver::Count(OBJ_LAZER), 1) << "the laser flies on";
            EXPECT_EQ(GameDriver::Count(OBJ_BOOM), 0);
        }
        driver.Stop();
    }
}

// Each Draw of the ram, the dead ram and the zone asks for the sprite of its state, the two rams over
// a faint black shadow at their feet. With the sprites out of the table each draw stops at the one it
// asks for.
TEST_F(RamRun, DrawsAskForTheSpriteOfTheirStateOverAFaintShadow) {
    GAME_START(StartPlay());
    Spy(GF_draw_ellipse_colour, "spy_ram_shadow", SpyRamShadow, 7);
    CInstance* ram = MakeRam(700, 400);
    CInstance* dead = Command_CreateInstance(OBJ_RAM_DEAD, 500, 300, 0);
    CInstance* zone = GameDriver::First(OBJ_ZONE);
    ASSERT_NE(zone, nullptr);
    for (int32_t sprite = 0; sprite <= 4; ++sprite)
        ASSERT_TRUE(Sprite_Delete(sprite));
    const struct {
        const char* name;
        CInstance* instance;
        double kick, speed;
        int32_t sprite;
    } cases[] = {
        {"kicking", ram, 1, 5, 2},   {"kicking at speed 0", ram, 1, 0, 2},
        {"drifting", ram, 0, 3, 0},  {"a speed within the epsilon of 0", ram, 0, 0.000005, 1},
        {"standing", ram, 0, 0, 1},  {"the dead ram", dead, 0, 2, 3},
        {"the zone", zone, 0, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.instance == ram) SetNumber(ram, GV_kick, c.kick);
        if (c.instance != zone) SetNumber(c.instance, GV_speed, c.speed);
        RamShadows().clear();
        EXPECT_EQ(SpriteAskedFor(c.instance), c.sprite);
        EXPECT_EQ(GR_Draw_GetAlpha(), 1.0f);
        if (c.instance == zone) {
            EXPECT_TRUE(RamShadows().empty());
            continue;
        }
        ASSERT_EQ(RamShadows().size(), 1u);
        const double x = c.instance->x, y = c.instance->y;
        EXPECT_EQ(RamShadows()[0].args, (std::vector<double>{x - 80, y - 30, x + 80, y + 10, 0, 0, 0}));
        EXPECT_FLOAT_EQ(RamShadows()[0].alpha, 0.2f);
    }
}

TEST_F(RamRun, EscapeRestartsOnlyWhileARamExists) {
    GAME_START(StartPlay());
    driver.PressKey(27);
    driver.Frames(1);
    driver.ReleaseKey(27);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(OBJ_MENU_PLAY), 0) << "no ram: no restart";
    MakeRam();
    driver.PressKey(27);
    driver.Frames(1);
    driver.ReleaseKey(27);
    driver.Frames(1);
    EXPECT_EQ(GameDriver::Count(OBJ_RAM), 0);
    EXPECT_EQ(GameDriver::Count(OBJ_MENU_PLAY), 1) << "the game started again";
}

} // namespace
