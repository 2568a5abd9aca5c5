// The built game with the menu cleared away (its buttons removed without their events), a ram made
// at a chosen point and the sounds going to the spy of progress_spies.h. Helpers run frames and read
// the ram and view 0's camera.
#pragma once

#include "game/game_calls.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "game/play/play_steps.h"
#include "game/progress_spies.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/variable_access.h"
#include "script/calls/compiled_operators.h"

#include <cstdint>

class RamWorld : public GameWorld {
  protected:
    // Starts the built game with the mouse at the window's centre, runs two frames, removes the menu
    // and sends sounds to the spy.
    void StartPlay() {
        StartBuilt();
        if (HasFatalFailure()) return;
        MouseAtCentre();
        driver.Frames(2);
        m_mouseX = GameDriver::BuiltinNumber(GV_mouse_x);
        m_mouseY = GameDriver::BuiltinNumber(GV_mouse_y);
        for (int32_t button = OBJ_MENU_RESTART; button <= OBJ_MENU_EXIT; ++button)
            Instance_DestroyTarget(nullptr, nullptr, button, false);
        Function_Add("spy_audio_play_sound", progress::SpyPlaySound, 3);
        g_GameFunctionRecords[GF_audio_play_sound].id = Function_FindBuiltin("spy_audio_play_sound");
        progress::Calls().clear();
    }

    // A ram created at (x, y) as the play button makes it (its Create runs inside).
    CInstance* MakeRam(float x = 960, float y = 540) {
        CInstance* ram = Command_CreateInstance(OBJ_RAM, x, y, 0);
        EXPECT_NE(ram, nullptr);
        return ram;
    }

    // Sets an instance variable of the instance to a number.
    static void SetNumber(CInstance* instance, GameVariable v, double number) {
        RValue value{};
        RValue_SetReal(&value, number);
        Variable_SetValue(instance, Game_VariableId(v), ARRAY_INDEX_NONE, &value);
    }

    static void SetGlobal(GameVariable v, double number) {
        RValue value{};
        RValue_SetReal(&value, number);
        RValue_Assign(Game_GlobalSlot(v), &value);
    }

    // A property of view 0 by what-code (0 camera x, 1 y, 2 width, 3 height).
    static double View(int64_t what) {
        RValue value{};
        Play_ViewGet(nullptr, nullptr, what, &value);
        const double number = RValue_ToReal(&value);
        RValue_Free(&value);
        return number;
    }

    // The mouse on the window's centre: the camera leans by less than a pixel there, so the room point
    // under the mouse stays at (MouseX(), MouseY()), within a pixel of (960, 540). (Elsewhere the
    // camera leans towards the mouse and moves the room point under it.)
    void MouseAtCentre() { driver.MoveMouse(960, 540); }
    double MouseX() const { return m_mouseX; }
    double MouseY() const { return m_mouseY; }

    // The ram wakes after 31 Steps, staying still meanwhile.
    void Wake() {
        MouseAtCentre();
        driver.Frames(31);
    }

  private:
    double m_mouseX = 0, m_mouseY = 0;
};
