/*
 * Runs the five menu buttons: restart, play, sound, full screen and exit. They share one hover
 * scheme, in which D is both the lift in pixels and the hover flag, Dy is the resting height, and
 * Step derives y from the two. Enter and Leave change D, while Step also ends a hover that Leave
 * had kept. The click handlers then act on global state: LEW and its save file, the master gain,
 * the window or the game itself. Play hands over from the menu to the game in its Destroy event,
 * which also removes the other four buttons.
 */
#include "game/progress/menu_buttons.h"

#include "game/game_calls.h"
#include "game/game_constants.h"
#include "game/game_frame.h"
#include "game/game_objects.h"
#include "game/progress/progress_steps.h"
#include "instance/commands/variable_target.h"
#include "instance/commands/with_iterator.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "runner/builtins/game_flow_builtins.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/ref_array.h"
#include "script/calls/compiled_operators.h"

#include <cstdint>

namespace {

// Pixels a hovered button moves up. It must not be 0, because Hovering takes a nonzero D as the
// sign of a hover.
constexpr double kHoverLift = 4;
constexpr double kSoundHover = 7;
constexpr double kSoundReset = 4;

// The part every button's Create shares: no animation, at rest, remembering where it rests.
void ButtonCreate(GameFrame<1>& frame, CInstance* self) {
    RValue* y = frame.Temp(0);
    frame.Line(1);
    // Stops the animation, so that the image_index the restart and sound buttons choose in Step
    // stays on show.
    Progress_WriteNumber(self, GV_image_speed, 0);
    frame.Line(2);
    Progress_WriteNumber(self, GV_D, 0);
    frame.Line(3);
    // Read once, here. ButtonStep rewrites y from Dy in each step, so code that wants to move a
    // button later must change Dy; a change of y alone is lost.
    Progress_Read(self, GV_y, y);
    Progress_Write(self, GV_Dy, y);
}

// Whether the pointer lies on self where it rests (y = Dy) or where it stands now. A button held up
// only while the pointer is on the lifted one would drop from under a pointer on its bottom edge, come
// back under it, rise again, and so on every other frame, its hover sound with it.
bool PointerOnButton(GameFrame<2>& frame, CInstance* self) {
    RValue* a = frame.Temp(0);
    RValue* b = frame.Temp(1);
    Progress_Read(self, GV_Dy, a);
    // Zero at rest and negative while lifted: with Dy = 500 and y = 496 it is -4.
    const float raised = self->y - static_cast<float>(RValue_ToReal(a));
    // The height is already converted, so both slots can be released before the built-in reads
    // overwrite them.
    RValue_Free(a);
    RValue_Free(b);
    Variable_GetBuiltIn(self, Game_VariableId(GV_mouse_x), ARRAY_INDEX_NONE, a);
    Variable_GetBuiltIn(self, Game_VariableId(GV_mouse_y), ARRAY_INDEX_NONE, b);
    const float px = static_cast<float>(RValue_ToReal(a)), py = static_cast<float>(RValue_ToReal(b));
    // The button's mask stands only at its current y, so the resting place is tested by shifting
    // the pointer instead. With raised = -4, a pointer 3 pixels below the lifted button is tested
    // 4 pixels higher, lands on it and keeps the hover.
    return self->CollisionPoint(px, py, true) || self->CollisionPoint(px, py + raised, true);
}

bool Hovering(GameFrame<2>& frame, CInstance* self) {
    // Uses slot 0 of the caller's frame, so whatever the caller kept there is gone afterwards.
    RValue* lift = frame.Temp(0);
    Progress_Read(self, GV_D, lift);
    return !Progress_Equals(lift, 0);
}

// The part every button's Step shares: the hover ends once the pointer is on the button neither at
// rest nor lifted (a leave that came while it was still on the resting place was kept); y = Dy - D.
void ButtonStep(GameFrame<2>& frame, CInstance* self) {
    RValue* y = frame.Temp(0);
    RValue* lift = frame.Temp(1);
    frame.Line(1);
    // Leave comes once, when the pointer leaves the lifted button. If it was ignored because the
    // pointer was still on the resting place, no second one follows when the pointer moves off
    // that too, and without this test the button would stay lifted.
    if (Hovering(frame, self) && !PointerOnButton(frame, self)) Progress_WriteNumber(self, GV_D, 0);
    // Read only now, since both helpers above use the same two slots and D may just have changed.
    // With Dy = 500 and D = 4 the button is put at 496, higher on the screen.
    Progress_Read(self, GV_Dy, y);
    Progress_Read(self, GV_D, lift);
    RValue_SubAssign(y, lift);
    Progress_Write(self, GV_y, y);
}

// A pointer coming onto the lifted button from its kept resting place is no new hover.
void ButtonEnter(const char* name, CInstance* self, CInstance* other) {
    GameFrame<2> frame(name, self);
    frame.Line(1);
    // Without this return the hover sound would play again each time the pointer crosses from the
    // resting place to the lifted button.
    if (Hovering(frame, self)) return;
    Progress_WriteNumber(self, GV_D, kHoverLift);
    frame.Line(2);
    Progress_PlaySound(self, other, kSoundHover);
}

// Off the lifted button but still on its resting place, the hover stays.
void ButtonLeave(const char* name, CInstance* self, CInstance*) {
    GameFrame<2> frame(name, self);
    frame.Line(1);
    if (PointerOnButton(frame, self)) return;
    Progress_WriteNumber(self, GV_D, 0);
}

void PlainCreate(const char* name, CInstance* self) {
    GameFrame<1> frame(name, self);
    ButtonCreate(frame, self);
}

void PlainStep(const char* name, CInstance* self) {
    GameFrame<2> frame(name, self);
    ButtonStep(frame, self);
}

// Destroys every instance of object through a with statement, each running its Destroy event.
void DestroyEvery(CInstance* self, CInstance* other, int32_t object) {
    RValue target{};
    RValue_SetReal(&target, object);
    QXObjectBase* withSelf = self;
    QXObjectBase* withOther = other;
    WithIterator iterator;
    // The object index selects all its instances, and the iterator points withSelf at each in
    // turn. With none the loop is skipped, but the iteration is still ended below.
    if (VM_WithBegin(&iterator, &withSelf, &withOther, &target) > 0) {
        do
            instance_destroy_direct(withSelf, withOther, 0, nullptr);
        while (VM_WithNext(&iterator, &withSelf));
    }
    VM_WithEnd(&iterator, &withSelf, &withOther);
}

// Calls the built-in of record f with argc number arguments (0 or 1) into result.
void CallWithNumber(CInstance* self, CInstance* other, GameFunction f, int32_t argc, double number,
                    RValue* result) {
    RValue arg{};
    RValue_SetReal(&arg, number);
    // With argc 0 the argument is built but not counted, so the callee does not see number.
    RValue* args[1] = {&arg};
    Game_Call(self, other, result, f, argc, args);
}

} // namespace

// --- restart ---

void kvl_Object_obj_MENU_RESTART_Create_0(CInstance* self, CInstance*) {
    PlainCreate("kvl_Object_obj_MENU_RESTART_Create_0", self);
}

void kvl_Object_obj_MENU_RESTART_Step_0(CInstance* self, CInstance*) {
    GameFrame<2> frame("kvl_Object_obj_MENU_RESTART_Step_0", self);
    ButtonStep(frame, self);
    // Reuses the slot that ButtonStep had for the lift, which is no longer needed once y is
    // written.
    RValue* counter = frame.Temp(1);
    frame.Line(2);
    Game_GetGlobal(GV_LEW, ARRAY_INDEX_NONE, counter);
    // Image 0 stands for nothing to reset, image 1 below for progress that can be cleared. A LEW
    // under 1 meets neither test and leaves the image as it was.
    if (Progress_Equals(counter, 1)) {
        frame.Line(3);
        Progress_WriteNumber(self, GV_image_index, 0);
    }
    frame.Line(4);
    Game_GetGlobal(GV_LEW, ARRAY_INDEX_NONE, counter);
    if (Progress_Greater(counter, 1)) {
        frame.Line(5);
        Progress_WriteNumber(self, GV_image_index, 1);
    }
}

void kvl_Object_obj_MENU_RESTART_Mouse_10(CInstance* self, CInstance* other) {
    ButtonEnter("kvl_Object_obj_MENU_RESTART_Mouse_10", self, other);
}

void kvl_Object_obj_MENU_RESTART_Mouse_11(CInstance* self, CInstance* other) {
    ButtonLeave("kvl_Object_obj_MENU_RESTART_Mouse_11", self, other);
}

void kvl_Object_obj_MENU_RESTART_Mouse_0(CInstance* self, CInstance* other) {
    GameFrame<1> frame("kvl_Object_obj_MENU_RESTART_Mouse_0", self);
    RValue* counter = frame.Temp(0);
    frame.Line(1);
    Game_GetGlobal(GV_LEW, ARRAY_INDEX_NONE, counter);
    // This event repeats while the mouse button is held down, unlike the press event Mouse_4 of
    // the other buttons. The first run sets LEW to 1, so the following ones stop here and the
    // sound and the save happen once per reset.
    if (!Progress_Greater(counter, 1)) return;
    frame.Line(2);
    RValue one{};
    RValue_SetReal(&one, 1);
    RValue_Assign(Game_GlobalSlot(GV_LEW), &one);
    frame.Line(3);
    Progress_PlaySound(self, other, kSoundReset);
    frame.Line(4);
    // Read again because counter still holds the level from before the reset; saving that would
    // bring the old progress back at the next start.
    Game_GetGlobal(GV_LEW, ARRAY_INDEX_NONE, counter);
    Progress_SaveLevel(self, other, Game_Constant(GC_MENU_RESTART), Game_Constant(GC_MENU_RESTART + 1),
                       counter);
}

// --- play ---

void kvl_Object_obj_MENU_PLAY_Create_0(CInstance* self, CInstance*) {
    PlainCreate("kvl_Object_obj_MENU_PLAY_Create_0", self);
}

void kvl_Object_obj_MENU_PLAY_Step_0(CInstance* self, CInstance*) {
    PlainStep("kvl_Object_obj_MENU_PLAY_Step_0", self);
}

void kvl_Object_obj_MENU_PLAY_Mouse_10(CInstance* self, CInstance* other) {
    ButtonEnter("kvl_Object_obj_MENU_PLAY_Mouse_10", self, other);
}

void kvl_Object_obj_MENU_PLAY_Mouse_11(CInstance* self, CInstance* other) {
    ButtonLeave("kvl_Object_obj_MENU_PLAY_Mouse_11", self, other);
}

void kvl_Object_obj_MENU_PLAY_Mouse_4(CInstance* self, CInstance*) {
    GameFrame<0> frame("kvl_Object_obj_MENU_PLAY_Mouse_4", self);
    frame.Line(1);
    // The click only destroys the button; starting the game is left to the Destroy event, so
    // destroying this button from elsewhere would start the game as well.
    instance_destroy_direct(self, self, 0, nullptr);
}

void kvl_Object_obj_MENU_PLAY_Destroy_0(CInstance* self, CInstance* other) {
    GameFrame<1> frame("kvl_Object_obj_MENU_PLAY_Destroy_0", self);
    RValue* counter = frame.Temp(0);
    frame.Line(1);
    RValue away{};
    RValue_SetReal(&away, 1);
    // This D belongs to the title banner, where 1 means fly away, and has nothing to do with the
    // button's lift. With no banner in the room nothing happens.
    Variable_SetSlotOnTarget(OBJ_NAME, Game_VariableId(GV_D), ARRAY_INDEX_NONE, &away);
    frame.Line(2);
    // The ram comes first, so it already exists when the level's Create event runs.
    Progress_InstanceCreate(self, other, 960, 540, OBJ_RAM);
    // Tests all 22 numbers, reading LEW afresh each time and going on after a match. With LEW = 5
    // only the fifth pass creates a level; a number outside 1 to 22 creates none. The reported
    // script lines run from 3 to 24, and the loop below goes on from 25 to 28.
    for (int32_t level = 1; level <= 22; ++level) {
        frame.Line(2 + level);
        Game_GetGlobal(GV_LEW, ARRAY_INDEX_NONE, counter);
        if (Progress_Equals(counter, level))
            Progress_InstanceCreate(self, other, 960, 540, Game_LevelObject(level));
    }
    // The play button is not listed, as it is already being destroyed when this runs.
    constexpr int32_t kOthers[4] = {OBJ_MENU_SOUND, OBJ_MENU_FULLSCREEN, OBJ_MENU_RESTART, OBJ_MENU_EXIT};
    for (int32_t i = 0; i < 4; ++i) {
        frame.Line(25 + i);
        DestroyEvery(self, other, kOthers[i]);
    }
}

// --- sound ---

void kvl_Object_obj_MENU_SOUND_Create_0(CInstance* self, CInstance*) {
    GameFrame<1> frame("kvl_Object_obj_MENU_SOUND_Create_0", self);
    ButtonCreate(frame, self);
    // The master gain outlives a game restart: a new button shows the sound as it is (off when the
    // master gain is 0; with audio off the query answers nothing and the button shows on).
    RValue* master = frame.Temp(0);
    frame.Line(4);
    // The 0 is the listener index, not a gain.
    CallWithNumber(self, nullptr, GF_audio_get_master_gain, 1, 0, master);
    frame.Line(5);
    // The variable gain is an on/off flag, not a volume: a master gain of 0.5 is stored as 1.
    Progress_WriteNumber(self, GV_gain, Progress_Equals(master, 0) ? 0 : 1);
}

void kvl_Object_obj_MENU_SOUND_Step_0(CInstance* self, CInstance*) {
    GameFrame<2> frame("kvl_Object_obj_MENU_SOUND_Step_0", self);
    ButtonStep(frame, self);
    RValue* gain = frame.Temp(1);
    frame.Line(2);
    Progress_Read(self, GV_gain, gain);
    // The images run opposite to the flag: sound on shows image 0, sound off image 1.
    if (Progress_Equals(gain, 1)) {
        frame.Line(3);
        Progress_WriteNumber(self, GV_image_index, 0);
    }
    frame.Line(4);
    Progress_Read(self, GV_gain, gain);
    if (Progress_Equals(gain, 0)) {
        frame.Line(5);
        Progress_WriteNumber(self, GV_image_index, 1);
    }
}

void kvl_Object_obj_MENU_SOUND_Mouse_10(CInstance* self, CInstance* other) {
    ButtonEnter("kvl_Object_obj_MENU_SOUND_Mouse_10", self, other);
}

void kvl_Object_obj_MENU_SOUND_Mouse_11(CInstance* self, CInstance* other) {
    ButtonLeave("kvl_Object_obj_MENU_SOUND_Mouse_11", self, other);
}

void kvl_Object_obj_MENU_SOUND_Mouse_4(CInstance* self, CInstance* other) {
    GameFrame<1> frame("kvl_Object_obj_MENU_SOUND_Mouse_4", self);
    RValue* gain = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_gain, gain);
    // A value other than 1 switches the sound on. The choice is kept in next, because the call
    // below puts its result into the slot that gain points to.
    const double next = Progress_Equals(gain, 1) ? 0 : 1;
    frame.Line(next == 0 ? 2 : 5);
    CallWithNumber(self, other, GF_audio_master_gain, 1, next, frame.Temp(0));
    frame.Line(next == 0 ? 3 : 6);
    // The flag is set with the master gain in the same click; Step picks the image from the flag
    // and does not ask the audio system again.
    Progress_WriteNumber(self, GV_gain, next);
}

// --- full screen ---

void kvl_Object_obj_MENU_FULLSCREEN_Create_0(CInstance* self, CInstance*) {
    PlainCreate("kvl_Object_obj_MENU_FULLSCREEN_Create_0", self);
}

void kvl_Object_obj_MENU_FULLSCREEN_Step_0(CInstance* self, CInstance*) {
    PlainStep("kvl_Object_obj_MENU_FULLSCREEN_Step_0", self);
}

void kvl_Object_obj_MENU_FULLSCREEN_Mouse_10(CInstance* self, CInstance* other) {
    ButtonEnter("kvl_Object_obj_MENU_FULLSCREEN_Mouse_10", self, other);
}

void kvl_Object_obj_MENU_FULLSCREEN_Mouse_11(CInstance* self, CInstance* other) {
    ButtonLeave("kvl_Object_obj_MENU_FULLSCREEN_Mouse_11", self, other);
}

void kvl_Object_obj_MENU_FULLSCREEN_Mouse_4(CInstance* self, CInstance* other) {
    GameFrame<1> frame("kvl_Object_obj_MENU_FULLSCREEN_Mouse_4", self);
    RValue* result = frame.Temp(0);
    frame.Line(1);
    // Asks the window for its state instead of keeping a flag, so the toggle stays right when the
    // mode was changed by other means.
    CallWithNumber(self, other, GF_window_get_fullscreen, 0, 0, result);
    // Converted before the second call reuses result for its own answer.
    const bool full = RValue_ToBool(result);
    frame.Line(full ? 2 : 4);
    CallWithNumber(self, other, GF_window_set_fullscreen, 1, full ? 0 : 1, result);
}

// --- exit ---

void kvl_Object_obj_MENU_EXIT_Create_0(CInstance* self, CInstance*) {
    PlainCreate("kvl_Object_obj_MENU_EXIT_Create_0", self);
}

void kvl_Object_obj_MENU_EXIT_Step_0(CInstance* self, CInstance*) {
    PlainStep("kvl_Object_obj_MENU_EXIT_Step_0", self);
}

void kvl_Object_obj_MENU_EXIT_Mouse_10(CInstance* self, CInstance* other) {
    ButtonEnter("kvl_Object_obj_MENU_EXIT_Mouse_10", self, other);
}

void kvl_Object_obj_MENU_EXIT_Mouse_11(CInstance* self, CInstance* other) {
    ButtonLeave("kvl_Object_obj_MENU_EXIT_Mouse_11", self, other);
}

void kvl_Object_obj_MENU_EXIT_Mouse_4(CInstance* self, CInstance*) {
    GameFrame<0> frame("kvl_Object_obj_MENU_EXIT_Mouse_4", self);
    frame.Line(1);
    // Nothing is saved here: the tokens and the restart button write LEW to the file at the time
    // they change it.
    game_end_direct(0, nullptr);
}
