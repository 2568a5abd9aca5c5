// obj_RAM: the player's ram.
#include "builtins/math/math_builtins.h"
#include "builtins/math/random_builtins.h"
#include "game/game_calls.h"
#include "game/game_frame.h"
#include "game/game_objects.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "game/ram/ram_draw.h"
#include "game/ram/ram_events.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "runner/run/run_commands.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/ref_array.h"
#include "script/calls/compiled_operators.h"

namespace {

// Step measures the pointer's distance from this point and Lean takes its direction from the same
// point, so the two must stay in agreement for the camera to lean towards the mouse.
constexpr double kCentreX = 960, kCentreY = 540;
constexpr double kDriftDivisor = 20;
constexpr double kDeadZone = 10;
constexpr double kKick = 20;
// Tied to kDelayEnd: the counter stops at 31, the first whole value above 30. Ending the count at
// 30 would leave the ram asleep for good.
constexpr double kAwake = 30; // kick_delay above this: the ram obeys
constexpr double kDelayEnd = 31;
constexpr double kTrailSpeed = 10;
constexpr double kTrailFirst = 10, kTrailEvery = 4;
constexpr double kSoundKick = 1;
constexpr int32_t kSpriteRun = 0, kSpriteStand = 1, kSpriteKick = 2;
constexpr int64_t kViewX = 0, kViewY = 1, kViewWidth = 2, kViewHeight = 3;

// Reads mouse_x and mouse_y.
void ReadMouse(CInstance* self, RValue* mouseX, RValue* mouseY) {
    Play_ReadBuiltIn(self, GV_mouse_x, ARRAY_INDEX_NONE, mouseX);
    Play_ReadBuiltIn(self, GV_mouse_y, ARRAY_INDEX_NONE, mouseY);
}

// direction = point_direction (x, y, mouse_x, mouse_y), each read into its temporary.
void AimAtMouse(CInstance* self, RValue* x, RValue* y, RValue* mouseX, RValue* mouseY) {
    Progress_Read(self, GV_x, x);
    Progress_Read(self, GV_y, y);
    ReadMouse(self, mouseX, mouseY);
    // The angle is in degrees, counter-clockwise from the right, with y growing downwards: a
    // pointer straight above the ram gives 90.
    Progress_WriteNumber(
        self, GV_direction,
        Math_PointDirection(Play_Float(x), Play_Float(y), Play_Float(mouseX), Play_Float(mouseY)));
}

// value = value - amount, written back into self's variable v.
void Lower(CInstance* self, GameVariable v, RValue* value, double amount) {
    // The value is read afresh, so whatever the temporary held is lost; afterwards it holds the
    // lowered number. There is no floor at 0 here, and Brake's test deals with that.
    Progress_Read(self, v, value);
    const RValue step = Play_Number(amount);
    RValue_SubAssign(value, &step);
    Progress_Write(self, v, value);
}

// The camera's lean on one axis: centre - size / 2 + lean + irandom_range (-view_shake, view_shake).
void Lean(CInstance* self, CInstance* other, RValue* scratch, int64_t sizeCode, int64_t positionCode,
          double centre, bool horizontal) {
    // Takes four neighbouring temporaries starting at scratch, so the caller's frame must have
    // that many from there on and keep nothing it still needs in them. The fourth holds the view
    // size first and the shake later, which is why size is copied out in between.
    RValue* view = scratch;
    RValue* mouseX = scratch + 1;
    RValue* mouseY = scratch + 2;
    ReadMouse(self, mouseX, mouseY);
    const float direction = Math_PointDirection(static_cast<float>(kCentreX), static_cast<float>(kCentreY),
                                                Play_Float(mouseX), Play_Float(mouseY));
    Play_ViewGet(self, other, sizeCode, scratch + 3);
    const double size = RValue_ToReal(scratch + 3);
    Progress_Read(self, GV_view, view);
    // For a pointer at (1360, 540) the distance is 400, view is 100 and the direction is 0, so the
    // lean is 100 across and 0 down. A pointer straight above the centre gives a negative vertical
    // lean, which moves the camera up.
    const double lean = horizontal ? Math_LengthDirX(Play_Float(view), direction)
                                   : Math_LengthDirY(Play_Float(view), direction);
    Game_GetGlobal(GV_view_shake, ARRAY_INDEX_NONE, scratch + 3);
    // Both ends are included: a shake of 5 gives a whole offset from -5 to 5, and a shake of 0
    // gives none. Each axis draws its own number.
    const RValue low = Play_Number(-RValue_ToReal(scratch + 3));
    const double jitter = Math_IRandomRange(Play_Int64(&low), Play_Int64(scratch + 3));
    // Half the size is taken off because the view is placed by its top left corner: a 1920 wide
    // view with a lean of 100 and no jitter lands at 960 - 960 + 100 = 100.
    Play_ViewSet(self, other, positionCode, centre - size / 2 + lean + jitter);
}

// Drifting: towards the mouse at a twentieth of the box's distance to it, facing it; still within
// the dead zone.
void Drift(GameFrame<6>& frame, CInstance* self, CInstance* other) {
    RValue* mouseX = frame.Temp(0);
    RValue* mouseY = frame.Temp(1);
    RValue* distance = frame.Temp(2);
    RValue* x = frame.Temp(3);
    RValue* y = frame.Temp(4);
    frame.Line(8);
    ReadMouse(self, mouseX, mouseY);
    Play_Call(self, other, distance, GF_distance_to_point, {mouseX, mouseY});
    // The distance runs from the edge of the ram's box and is 0 with the pointer on it. At exactly
    // 10 the ram stops; direction and facing keep their last values, so it doesn't flip about
    // under a near pointer.
    if (!Progress_Greater(distance, kDeadZone)) {
        frame.Line(13);
        Progress_WriteNumber(self, GV_speed, 0);
        return;
    }
    frame.Line(9);
    AimAtMouse(self, x, y, mouseX, mouseY);
    frame.Line(10);
    ReadMouse(self, mouseX, mouseY);
    Play_Call(self, other, distance, GF_distance_to_point, {mouseX, mouseY});
    const RValue divisor = Play_Number(kDriftDivisor);
    // A box 200 px from the pointer gives speed 10 and one 100 px away gives 5, so the ram slows
    // by itself as it closes in.
    RValue_DivAssign(distance, &divisor);
    Progress_Write(self, GV_speed, distance);
    frame.Line(11);
    ReadMouse(self, mouseX, mouseY);
    Progress_Read(self, GV_x, x);
    // A pointer level with the ram's x counts as right, so the scale is 1 or -1 and never 0, which
    // would flatten the sprite.
    Progress_WriteNumber(self, GV_image_xscale, Play_AtLeast(mouseX, x) ? 1 : -1);
}

// Slows down by amount a step; once stopped the kick (and with clearBounce the rebound) ends.
void Brake(GameFrame<6>& frame, CInstance* self, double amount, bool clearBounce, int32_t line) {
    RValue* speed = frame.Temp(0);
    frame.Line(line);
    Progress_Read(self, GV_speed, speed);
    // The test is for above 0 and not for equality, since a drift speed is seldom whole: 2.5 falls
    // to 1.5, 0.5 and -0.5, and the Step after that ends the kick.
    if (Progress_Greater(speed, 0)) {
        Lower(self, GV_speed, speed, amount);
        return;
    }
    frame.Line(line + 1);
    // Speed is left as it stands here. Once kick and bounce are both 0 and the delay is over, the
    // next Step goes to Drift, which sets it anew.
    Progress_WriteNumber(self, GV_kick, 0);
    if (clearBounce) Progress_WriteNumber(self, GV_bounce, 0);
}

// A trail behind the ram (dx px against its facing, dy up) while it is faster than 10 and kick has
// the given value; the alarm comes back in 4 steps either way.
void Trail(const char* name, CInstance* self, CInstance* other, int32_t alarm, double kick, double dx,
           double dy, int32_t object) {
    GameFrame<3> frame(name, self);
    RValue* value = frame.Temp(0);
    frame.Line(1);
    // Set before the early returns: an alarm fires once, so a check that finds the ram slow would
    // otherwise end the trail for good.
    Play_SetAlarm(self, alarm, kTrailEvery);
    frame.Line(2);
    Progress_Read(self, GV_speed, value);
    // When drifting, this takes a pointer more than 200 px from the box, as speed is a twentieth
    // of that distance.
    if (!Progress_Greater(value, kTrailSpeed)) return;
    Progress_Read(self, GV_kick, value);
    if (!Progress_Equals(value, kick)) return;
    frame.Line(3);
    RValue* scale = frame.Temp(1);
    RValue* y = frame.Temp(2);
    Progress_Read(self, GV_x, value);
    Progress_Read(self, GV_image_xscale, scale);
    Progress_Read(self, GV_y, y);
    RValue made{};
    // Multiplying by the facing keeps the trail behind the ram: with x = 500 and dx = 60 it
    // appears at 440 when facing right (scale 1) and at 560 when facing left (scale -1).
    Play_Create(self, other, RValue_ToReal(value) - dx * RValue_ToReal(scale), RValue_ToReal(y) - dy, object,
                &made);
    RValue_Free(&made);
}

// Shared by the deadly collisions, each passing its own event name for the frame. Destroying the
// ram runs its Destroy event, which makes the fallen ram, so nothing has to be created here.
void Perish(const char* name, CInstance* self) {
    GameFrame<0> frame(name, self);
    frame.Line(1);
    instance_destroy_direct(self, self, 0, nullptr);
}

} // namespace

void kvl_Object_obj_RAM_Create_0(CInstance* self, CInstance* other) {
    GameFrame<2> frame("kvl_Object_obj_RAM_Create_0", self);
    frame.Line(1);
    const RValue zero = Play_Number(0);
    // view_shake is global and outlives any one ram; without this a shake left from before would
    // jolt the new ram's camera.
    RValue_Assign(Game_GlobalSlot(GV_view_shake), &zero);
    frame.Line(2);
    Progress_WriteNumber(self, GV_image_speed, 0.2);
    frame.Line(3);
    Progress_WriteNumber(self, GV_kick, 0);
    Progress_WriteNumber(self, GV_bounce, 0);
    frame.Line(4);
    // Both alarms run side by side with the same timing. Each checks kick for its own value, so at
    // most one of them leaves a trail at a time.
    Play_SetAlarm(self, 0, kTrailFirst);
    Play_SetAlarm(self, 1, kTrailFirst);
    frame.Line(5);
    const RValue two = Play_Number(2);
    // The pointer is to start in the middle of the picture, and what to halve depends on the mode:
    // the display's size in full screen, the size of view port 0 in a window. A 1920 by 1080
    // display gives (960, 540).
    if (Play_CallTest(self, other, GF_window_get_fullscreen, {})) {
        frame.Line(6);
        const GameFunction sizes[2] = {GF_display_get_width, GF_display_get_height};
        const GameVariable targets[2] = {GV_x_mouse, GV_y_mouse};
        for (int32_t axis = 0; axis < 2; ++axis) {
            // Computed aside and stored after: the call may run script code that moves self's slots.
            RValue* size = frame.Temp(0);
            Play_Call(self, other, size, sizes[axis], {});
            RValue_DivAssign(size, &two);
            Progress_Write(self, targets[axis], size);
        }
    } else {
        frame.Line(9);
        const GameVariable ports[2] = {GV_view_wport, GV_view_hport};
        const GameVariable targets[2] = {GV_x_mouse, GV_y_mouse};
        for (int32_t axis = 0; axis < 2; ++axis) {
            RValue* port = frame.Temp(0);
            Play_ReadBuiltIn(self, ports[axis], 0, port);
            RValue_DivAssign(port, &two);
            Progress_Write(self, targets[axis], port);
        }
    }
    frame.Line(12);
    RValue* mouseX = frame.Temp(0);
    RValue* mouseY = frame.Temp(1);
    Progress_Read(self, GV_x_mouse, mouseX);
    Progress_Read(self, GV_y_mouse, mouseY);
    RValue result{};
    // Must come after both halves are stored, since the pointer's target is read back from x_mouse
    // and y_mouse.
    Play_Call(self, other, &result, GF_window_mouse_set, {mouseX, mouseY});
    RValue_Free(&result);
    frame.Line(13);
    // Starts the waking time. Step tests the counter before raising it, so 31 Steps bring it from
    // 0 to 31 and the one after is the first that obeys the mouse.
    Progress_WriteNumber(self, GV_kick_delay, 0);
}

// The order of the steps matters: the pointer distance and the lowered shake are stored first
// because Lean reads both back, then comes the movement, and last the delay counter. Exactly one
// of Drift and the two forms of Brake runs in a Step.
void kvl_Object_obj_RAM_Step_0(CInstance* self, CInstance* other) {
    GameFrame<6> frame("kvl_Object_obj_RAM_Step_0", self);
    RValue* mouseX = frame.Temp(0);
    RValue* mouseY = frame.Temp(1);
    frame.Line(1);
    {
        ReadMouse(self, mouseX, mouseY);
        const RValue cx = Play_Number(kCentreX), cy = Play_Number(kCentreY), four = Play_Number(4);
        RValue* view = frame.Temp(2);
        Play_Call(self, other, view, GF_point_distance, {&cx, &cy, mouseX, mouseY});
        // A quarter of the pointer's distance from the centre becomes the camera's lean: 400 px
        // away gives 100.
        RValue_DivAssign(view, &four);
        Progress_Write(self, GV_view, view);
    }
    frame.Line(2);
    RValue* shake = frame.Temp(2);
    Game_GetGlobal(GV_view_shake, ARRAY_INDEX_NONE, shake);
    if (Progress_Greater(shake, 0)) {
        frame.Line(3);
        RValue_AddAssignInt(shake, -1);
    } else {
        frame.Line(5);
        // Anything not above 0, a negative number included, is replaced by a plain 0, so Lean gets
        // a proper range. As the lowering precedes Lean, a shake set to 5 is first felt as 4.
        RValue_Free(shake);
        RValue_SetReal(shake, 0);
    }
    RValue_Assign(Game_GlobalSlot(GV_view_shake), shake);
    frame.Line(6);
    Lean(self, other, frame.Temp(0), kViewWidth, kViewX, kCentreX, true);
    frame.Line(7);
    Lean(self, other, frame.Temp(0), kViewHeight, kViewY, kCentreY, false);
    frame.Line(8);
    RValue* value = frame.Temp(0);
    Progress_Read(self, GV_y, value);
    // Lower depths are drawn later, so an object further down the screen covers those above it: y
    // = 700 gives -700, in front of -300.
    Progress_WriteNumber(self, GV_depth, -RValue_ToReal(value));

    // The ram obeys only with no rebound running and the delay over. Then kick decides: 0 follows
    // the mouse, any other value slows by 1 a Step until the kick ends.
    Progress_Read(self, GV_bounce, value);
    bool obeys = Progress_Equals(value, 0);
    if (obeys) {
        Progress_Read(self, GV_kick_delay, value);
        obeys = Progress_Greater(value, kAwake);
    }
    if (obeys) {
        Progress_Read(self, GV_kick, value);
        if (Progress_Equals(value, 0))
            Drift(frame, self, other);
        else
            Brake(frame, self, 1, false, 15);
    } else {
        // Reached during a rebound, which brakes twice as hard, and also while the ram still
        // sleeps. A resting ram then merely gets kick and bounce set to 0 again.
        Brake(frame, self, 2, true, 18);
    }
    frame.Line(21);
    // Drift and Brake use this temporary for their own values, so the counter has to be read
    // again.
    Progress_Read(self, GV_kick_delay, value);
    if (Play_Less(value, kDelayEnd)) {
        frame.Line(22);
        RValue_AddAssignInt(value, 1);
        Progress_Write(self, GV_kick_delay, value);
    }
}

// A kick is taken only when the ram is awake and no earlier kick is running, so repeated clicks
// can't pile up speed. Direction is set before the speed is raised, which sends the whole push
// towards the pointer.
void kvl_Object_obj_RAM_Mouse_53(CInstance* self, CInstance* other) {
    GameFrame<4> frame("kvl_Object_obj_RAM_Mouse_53", self);
    RValue* value = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_kick_delay, value);
    if (!Progress_Greater(value, kAwake)) return;
    Progress_Read(self, GV_kick, value);
    if (!Progress_Equals(value, 0)) return;
    frame.Line(2);
    RValue* x = frame.Temp(1);
    RValue* y = frame.Temp(2);
    RValue* mouseX = frame.Temp(3);
    // Shares temporary 0 with value, as the frame has just four. This works because the kick test
    // is over by now and speed is read into it only after the aiming.
    RValue* mouseY = frame.Temp(0);
    AimAtMouse(self, x, y, mouseX, mouseY);
    frame.Line(3);
    Progress_Read(self, GV_speed, value);
    // The push adds to the present speed: a ram drifting at 10 leaves at 30 and, slowed by 1 a
    // Step, takes 30 Steps to reach 0; the next one clears kick.
    RValue_AddAssignInt(value, static_cast<int32_t>(kKick));
    Progress_Write(self, GV_speed, value);
    frame.Line(4);
    Progress_PlaySound(self, other, kSoundKick);
    frame.Line(5);
    // Besides choosing Brake in Step, this switches Draw to the kick sprite and hands the trail
    // from alarm 0 to alarm 1.
    Progress_WriteNumber(self, GV_kick, 1);
}

void kvl_Object_obj_RAM_Alarm_0(CInstance* self, CInstance* other) {
    Trail("kvl_Object_obj_RAM_Alarm_0", self, other, 0, 0, 60, 10, OBJ_RAM_TRAIL);
}

void kvl_Object_obj_RAM_Alarm_1(CInstance* self, CInstance* other) {
    Trail("kvl_Object_obj_RAM_Alarm_1", self, other, 1, 1, 80, 60, OBJ_RAM_KICK_TRAIL);
}

void kvl_Object_obj_RAM_Collision_obj_ROCKET_down(CInstance* self, CInstance*) {
    Perish("kvl_Object_obj_RAM_Collision_obj_ROCKET_down", self);
}

void kvl_Object_obj_RAM_Collision_obj_ROCKET_top(CInstance* self, CInstance*) {
    Perish("kvl_Object_obj_RAM_Collision_obj_ROCKET_top", self);
}

void kvl_Object_obj_RAM_Collision_obj_LAZER(CInstance* self, CInstance*) {
    Perish("kvl_Object_obj_RAM_Collision_obj_LAZER", self);
}

void kvl_Object_obj_RAM_Collision_obj_BOOM_mask(CInstance* self, CInstance*) {
    Perish("kvl_Object_obj_RAM_Collision_obj_BOOM_mask", self);
}

// Leaves an OBJ_RAM_DEAD where the ram stood and passes on its heading and facing. The new
// object's Create event sets its speed; the direction is written from here, so that it slides away
// from where the ram was heading.
void kvl_Object_obj_RAM_Destroy_0(CInstance* self, CInstance* other) {
    GameFrame<3> frame("kvl_Object_obj_RAM_Destroy_0", self);
    RValue* value = frame.Temp(0);
    RValue* y = frame.Temp(1);
    RValue* dead = frame.Temp(2);
    frame.Line(1);
    Progress_Read(self, GV_x, value);
    Progress_Read(self, GV_y, y);
    Play_Create(self, other, RValue_ToReal(value), RValue_ToReal(y), OBJ_RAM_DEAD, dead);
    // The new instance is kept in the ram's own dead variable and read back before each write on
    // it.
    Progress_Write(self, GV_dead, dead);
    frame.Line(2);
    Progress_Read(self, GV_direction, value);
    // Half a turn reverses the heading: a ram moving at 270, down the screen, sends its body off
    // at 90, up the screen.
    const RValue back = Play_Number(180);
    RValue_SubAssign(value, &back);
    Progress_Read(self, GV_dead, dead);
    Play_WriteOnValue(dead, GV_direction, value);
    frame.Line(3);
    Progress_Read(self, GV_image_xscale, value);
    Progress_Read(self, GV_dead, dead);
    Play_WriteOnValue(dead, GV_image_xscale, value);
}

void kvl_Object_obj_RAM_Draw_0(CInstance* self, CInstance* other) {
    GameFrame<3> frame("kvl_Object_obj_RAM_Draw_0", self);
    RValue* value = frame.Temp(0);
    int32_t sprite = kSpriteKick;
    Progress_Read(self, GV_kick, value);
    if (Progress_Equals(value, 0)) {
        // Speed matters only without a kick; during one the kick sprite stays until Brake clears
        // kick, even at speed 0.
        Progress_Read(self, GV_speed, value);
        sprite = Progress_Greater(value, 0) ? kSpriteRun : kSpriteStand;
    }
    Ram_DrawBody(frame, self, other, sprite);
}

// Restarts directly, without the white fade that follows the ram's death.
void kvl_Object_obj_RAM_KeyPress_27(CInstance* self, CInstance*) {
    GameFrame<0> frame("kvl_Object_obj_RAM_KeyPress_27", self);
    frame.Line(1);
    Command_GameRestart();
}
