// The Draw events of the enemies, in four forms: the common one (shadow, the sprite turned by the
// wobble, an additive copy for the hit flash and the dying glow), the invisible flyer's (no shadow, no
// flash while alive), the walkers' (base, leaning body and legs) and the scarecrow's (fade-in and the
// countdown to its end after a hit).
#include "game/compat/compat_scripts.h"
#include "game/game_objects.h"
#include "game/hazards/hazard_steps.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "game/robots/robot_events.h"
#include "game/robots/robot_steps.h"
#include "gfx/draw/draw_state.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/sprite_draw_entry.h"
#include "runtime/conversions/value_convert.h"
#include "script/calls/compiled_operators.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr float kShadowAlpha = 0.2f;
constexpr double kShadowHalfWidth = 80;
constexpr double kShadowBottom = 14;
constexpr double kFlashFade = 0.1;  // per Draw while alive
constexpr double kDyingGlow = 0.01; // per Draw while dying
constexpr float kCurrentFrame = -1;
constexpr double kBlendAdditive = 1;
constexpr double kBlendNormal = 0;

// Shadow tops by kind: the robots that stand on the ground and those that hover a little higher.
constexpr double kGroundShadowTop = -30;
constexpr double kHoverShadowTop = -26;
constexpr double kNoShadow = 0;

constexpr int32_t kWalkerBase = 10;
constexpr int32_t kWalkerLegs = 8;
constexpr double kBodyRaise = 45;
constexpr double kLeanPerSpeed = 4;

constexpr int32_t kScarecrowSprite = 28;
constexpr double kScarecrowShadowFade = 0.8;
constexpr double kScarecrowFadeIn = 0.1;

float Float(const RValue* value) {
    return static_cast<float>(RValue_ToReal(value));
}

void SetBlendMode(CInstance* self, CInstance* other, double mode) {
    RValue arg{};
    RValue_SetReal(&arg, mode);
    RValue* args[1] = {&arg};
    RValue result{};
    kvl_Script_draw_set_blend_mode(self, other, &result, 1, args);
    RValue_Free(&result);
}

// draw_ellipse_colour (x1, y1, x2, y2, black, black, filled) at the given draw alpha, then alpha 1.
void Shadow(CInstance* self, CInstance* other, float alpha, double x1, double y1, double x2, double y2) {
    GR_Draw_SetAlpha(alpha);
    const RValue a = Play_Number(x1), b = Play_Number(y1), c = Play_Number(x2), d = Play_Number(y2);
    const RValue black = Play_Number(0), filled = Play_Bool(false);
    RValue result{};
    Play_Call(self, other, &result, GF_draw_ellipse_colour, {&a, &b, &c, &d, &black, &black, &filled});
    RValue_Free(&result);
    GR_Draw_SetAlpha(1);
}

// The robot shadow under (x, y) with the kind's top; none for kNoShadow.
void RobotShadow(RobotFrame& frame, CInstance* self, CInstance* other, double top) {
    if (top == kNoShadow) return;
    RValue* x = frame.Temp(0);
    RValue* y = frame.Temp(1);
    frame.Line(1);
    Progress_Read(self, GV_x, x);
    Progress_Read(self, GV_y, y);
    const double cx = RValue_ToReal(x), cy = RValue_ToReal(y);
    Shadow(self, other, kShadowAlpha, cx - kShadowHalfWidth, cy + top, cx + kShadowHalfWidth,
           cy + kShadowBottom);
}

// ZZ = irandom_range (-shake, shake).
void Wobble(RobotFrame& frame, CInstance* self) {
    RValue* shake = frame.Temp(0);
    frame.Line(4);
    Progress_Read(self, GV_shake, shake);
    Progress_WriteNumber(self, GV_ZZ, Robot_Wobble(shake));
}

// draw_sprite_ext (sprite, subimage, x, y + dy, 1, 1, angle, white, alpha) at self's position now.
void DrawAt(RobotFrame& frame, CInstance* self, int32_t sprite, float subimage, double dy, float angle,
            float alpha) {
    RValue* x = frame.Temp(0);
    RValue* y = frame.Temp(1);
    Progress_Read(self, GV_x, x);
    Progress_Read(self, GV_y, y);
    Graphics_DrawSpriteExt(self, sprite, subimage, Float(x), static_cast<float>(RValue_ToReal(y) + dy), 1, 1,
                           angle, kWhite, alpha);
}

// The additive copies of a robot at the given alpha: its sprite turned by ZZ (common form), or the
// walker's leaning body and its legs.
struct Copies {
    int32_t sprite;
    bool walker;
};

float Lean(RobotFrame& frame, CInstance* self);
float LegsFrame(RobotFrame& frame, CInstance* self);

void DrawCopies(RobotFrame& frame, CInstance* self, const Copies& copies, float alpha) {
    if (!copies.walker) {
        RValue* zz = frame.Temp(2);
        Progress_Read(self, GV_ZZ, zz);
        DrawAt(frame, self, copies.sprite, kCurrentFrame, 0, Float(zz), alpha);
        return;
    }
    DrawAt(frame, self, copies.sprite, kCurrentFrame, -kBodyRaise, Lean(frame, self), alpha);
    DrawAt(frame, self, kWalkerLegs, LegsFrame(frame, self), 0, 0, alpha);
}

// The second half of every robot's Draw: alive, the flash fades by 0.1 and its additive copy is drawn
// (unless flashAlive is false); dying, the glow rises by 0.01 until it reaches 1, when the robot
// explodes and goes, its glowing copy drawn all the same.
void Glow(RobotFrame& frame, CInstance* self, CInstance* other, const Copies& copies, bool flashAlive) {
    RValue* state = frame.Temp(3);
    frame.Line(10);
    Progress_Read(self, GV_dead, state);
    const bool alive = Progress_Equals(state, 0);
    Progress_Read(self, GV_alpha, state);
    if (alive) {
        if (Progress_Greater(state, 0)) {
            frame.Line(11);
            RValue fade{};
            RValue_SetReal(&fade, kFlashFade);
            RValue_SubAssign(state, &fade);
            Progress_Write(self, GV_alpha, state);
        } else {
            frame.Line(12);
            Progress_WriteNumber(self, GV_alpha, 0);
        }
    } else if (Play_Less(state, 1)) {
        frame.Line(15);
        RValue_AddAssignReal(state, kDyingGlow);
        Progress_Write(self, GV_alpha, state);
    } else {
        frame.Line(16);
        Hazard_Explode(self, other);
        frame.Line(17);
        instance_destroy_direct(self, self, 0, nullptr);
    }
    frame.Line(20);
    SetBlendMode(self, other, kBlendAdditive);
    if (flashAlive || !alive) {
        frame.Line(21);
        Progress_Read(self, GV_alpha, state);
        DrawCopies(frame, self, copies, Float(state));
    }
    frame.Line(22);
    SetBlendMode(self, other, kBlendNormal);
}

// The common form; the invisible flyer passes no shadow and no flash while alive.
void CommonDraw(const char* name, CInstance* self, CInstance* other, int32_t sprite, double shadowTop,
                bool flashAlive) {
    RobotFrame frame(name, self);
    RobotShadow(frame, self, other, shadowTop);
    Wobble(frame, self);
    frame.Line(5);
    const Copies copies{sprite, false};
    DrawCopies(frame, self, copies, 1);
    Glow(frame, self, other, copies, flashAlive);
}

// speed * 4 * Z + ZZ: the body leans with the speed towards the facing, plus the wobble.
float Lean(RobotFrame& frame, CInstance* self) {
    RValue* angle = frame.Temp(2);
    RValue* term = frame.Temp(3);
    Progress_Read(self, GV_speed, angle);
    RValue lean{};
    RValue_SetReal(&lean, kLeanPerSpeed);
    RValue_MulAssign(angle, &lean);
    Progress_Read(self, GV_Z, term);
    RValue_MulAssign(angle, term);
    Progress_Read(self, GV_ZZ, term);
    RValue_AddAssign(angle, term);
    return Float(angle);
}

// Frame 0 of the legs while the walker stands (speed = 0), else its current frame.
float LegsFrame(RobotFrame& frame, CInstance* self) {
    RValue* speed = frame.Temp(2);
    Progress_Read(self, GV_speed, speed);
    return Progress_Equals(speed, 0) ? 0 : kCurrentFrame;
}

void WalkerDraw(const char* name, CInstance* self, CInstance* other, int32_t body) {
    RobotFrame frame(name, self);
    RobotShadow(frame, self, other, kHoverShadowTop);
    Wobble(frame, self);
    RValue* x = frame.Temp(0);
    RValue* y = frame.Temp(1);
    frame.Line(5);
    Progress_Read(self, GV_x, x);
    Progress_Read(self, GV_y, y);
    Graphics_DrawSprite(self, kWalkerBase, kCurrentFrame, Float(x), Float(y));
    frame.Line(6);
    DrawAt(frame, self, body, kCurrentFrame, -kBodyRaise, Lean(frame, self), 1);
    frame.Line(7);
    const float legs = LegsFrame(frame, self);
    Progress_Read(self, GV_x, x);
    Progress_Read(self, GV_y, y);
    Graphics_DrawSprite(self, kWalkerLegs, legs, Float(x), Float(y));
    Glow(frame, self, other, {body, true}, true);
}

} // namespace

#define HC_COMMON_DRAW(object, sprite, shadowTop, flashAlive)                                                \
    void kvl_Object_##object##_Draw_0(CInstance* self, CInstance* other) {                                   \
        CommonDraw("kvl_Object_" #object "_Draw_0", self, other, sprite, shadowTop, flashAlive);             \
    }

HC_COMMON_DRAW(PUGALO_PRO, 28, kGroundShadowTop, true)
HC_COMMON_DRAW(obj_ROBOT_MINI_PRO, 12, kGroundShadowTop, true)
HC_COMMON_DRAW(obj_ROBOT_FLY_BOSS, 11, kHoverShadowTop, true)
HC_COMMON_DRAW(obj_ROBOT_FLY_INVISABLE, 18, kNoShadow, false)
HC_COMMON_DRAW(obj_ROBOT_FLY, 13, kHoverShadowTop, true)
HC_COMMON_DRAW(obj_ROBOT_MINI, 16, kGroundShadowTop, true)

#undef HC_COMMON_DRAW

void kvl_Object_obj_ROBOT_PRO_Draw_0(CInstance* self, CInstance* other) {
    WalkerDraw("kvl_Object_obj_ROBOT_PRO_Draw_0", self, other, 9);
}

void kvl_Object_obj_ROBOT_Draw_0(CInstance* self, CInstance* other) {
    WalkerDraw("kvl_Object_obj_ROBOT_Draw_0", self, other, 7);
}

void kvl_Object_obj_PUGALO_Draw_0(CInstance* self, CInstance* other) {
    RobotFrame frame("kvl_Object_obj_PUGALO_Draw_0", self);
    RValue* x = frame.Temp(0);
    RValue* y = frame.Temp(1);
    RValue* value = frame.Temp(2);
    frame.Line(1);
    Progress_Read(self, GV_alpha, value);
    Progress_Read(self, GV_x, x);
    Progress_Read(self, GV_y, y);
    const double cx = RValue_ToReal(x), cy = RValue_ToReal(y);
    Shadow(self, other, static_cast<float>(RValue_ToReal(value) - kScarecrowShadowFade), cx - 40, cy - 20,
           cx + 40, cy + 10);
    frame.Line(4);
    Progress_Read(self, GV_D, value);
    if (Progress_Equals(value, 1)) {
        frame.Line(5);
        Progress_Read(self, GV_Z, value);
        if (Progress_Greater(value, 0)) {
            frame.Line(6);
            RValue_AddAssignInt(value, -1);
            Progress_Write(self, GV_Z, value);
        } else {
            frame.Line(8);
            instance_destroy_direct(self, self, 0, nullptr);
        }
    }
    frame.Line(10);
    Progress_Read(self, GV_alpha, value);
    if (Play_Less(value, 1)) {
        frame.Line(11);
        RValue_AddAssignReal(value, kScarecrowFadeIn);
        Progress_Write(self, GV_alpha, value);
    } else {
        frame.Line(13);
        Progress_WriteNumber(self, GV_alpha, 1);
    }
    frame.Line(15);
    RValue* z = frame.Temp(3);
    Progress_Read(self, GV_Z, z);
    const float angle = static_cast<float>(Robot_Wobble(z));
    Progress_Read(self, GV_alpha, value);
    DrawAt(frame, self, kScarecrowSprite, kCurrentFrame, 0, angle, Float(value));
}
