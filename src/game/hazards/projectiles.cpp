/*
 * Drives two hazards that take aim at the ram once, when created, and then fly straight. Both
 * Create events share an opening that removes the instance when there is no ram. The bullet
 * carries a height Z that its Draw event counts down, and landing or touching the ram destroys it,
 * which sets off the explosion in its Destroy event. The laser has no such end: it drops trail
 * puffs on a repeating alarm until its Step event finds it far off to the left and deactivates it.
 */
#include "game/hazards/projectiles.h"

#include "builtins/math/random_builtins.h"
#include "game/game_frame.h"
#include "game/game_objects.h"
#include "game/hazards/hazard_steps.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "gfx/draw/draw_state.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/sprite_draw_entry.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/rvalue.h"
#include "script/calls/compiled_operators.h"

#include <cstdint>

namespace {

constexpr int32_t kBulletSprite = 24;
constexpr double kBulletAnimation = 0.1;
constexpr double kBulletSpeed = 6;
// Height in pixels and also a countdown, as each Draw event takes off 1: Z reaches 0 after 100
// draws and the next one destroys the bullet.
constexpr double kBulletHeight = 100;

constexpr int32_t kLaserSprite = 25;
constexpr double kLaserAnimation = 0.2;
constexpr double kPuffSteps = 10;
constexpr int64_t kPuffScatter = 30;
constexpr double kLaserLimit = -500;
constexpr double kBeamAlpha = 0.4;
constexpr double kBeamHeight = 3000;
constexpr double kBeamHalfWidth = 30, kCoreHalfWidth = 10;
constexpr int64_t kJitter = 4;
// Colours keep red in the lowest byte, so 65535 (0x00FFFF) is full red and green without blue.
constexpr double kWhite = 16777215, kYellow = 65535;
constexpr uint32_t kBlend = 0xFFFFFF;

// Pushes the frame itself under the event's name, so the calling event must not declare one as
// well.
void DepthFromY(const char* name, CInstance* self) {
    GameFrame<0> frame(name, self);
    frame.Line(1);
    Hazard_DepthFrom(self, GV_y);
}

// The opening both Create events share: without a ram, instance_deactivate_object (id) and false;
// with one, image_speed and the aim at the ram, and true.
bool AimOrLeave(GameFrame<1>& frame, CInstance* self, CInstance* other, double imageSpeed) {
    frame.Line(1);
    if (!Hazard_RamExists(self, other)) {
        frame.Line(8);
        // Deactivating runs no Destroy event, so a bullet made without a ram vanishes without an
        // explosion.
        Hazard_DeactivateSelf(self, other);
        return false;
    }
    frame.Line(3);
    Progress_WriteNumber(self, GV_image_speed, imageSpeed);
    frame.Line(4);
    Hazard_AimAtRam(self);
    return true;
}

} // namespace

void kvl_Object_obj_ROBOT_bullet_Create_0(CInstance* self, CInstance* other) {
    GameFrame<1> frame("kvl_Object_obj_ROBOT_bullet_Create_0", self);
    if (!AimOrLeave(frame, self, other, kBulletAnimation)) return;
    frame.Line(5);
    Progress_WriteNumber(self, GV_speed, kBulletSpeed);
    frame.Line(6);
    Progress_WriteNumber(self, GV_Z, kBulletHeight);
}

void kvl_Object_obj_ROBOT_bullet_Destroy_0(CInstance* self, CInstance* other) {
    GameFrame<0> frame("kvl_Object_obj_ROBOT_bullet_Destroy_0", self);
    frame.Line(1);
    // The blast appears at x and y, the spot of the shadow, not at the raised place where the
    // sprite is drawn.
    Hazard_Explode(self, other);
}

void kvl_Object_obj_ROBOT_bullet_Step_0(CInstance* self, CInstance*) {
    DepthFromY("kvl_Object_obj_ROBOT_bullet_Step_0", self);
}

// Z is not consulted, so contact counts at any height; the explosion follows from the Destroy
// event.
void kvl_Object_obj_ROBOT_bullet_Collision_obj_RAM(CInstance* self, CInstance*) {
    GameFrame<0> frame("kvl_Object_obj_ROBOT_bullet_Collision_obj_RAM", self);
    frame.Line(1);
    instance_destroy_direct(self, self, 0, nullptr);
}

// The shadow, then the landing test (destroying the bullet, whose Destroy event explodes it, or
// lowering Z), then the bullet Z pixels above the shadow. The instance stays readable for the rest of
// the event after its destruction.
void kvl_Object_obj_ROBOT_bullet_Draw_0(CInstance* self, CInstance* other) {
    GameFrame<1> frame("kvl_Object_obj_ROBOT_bullet_Draw_0", self);
    RValue* z = frame.Temp(0);
    frame.Line(1);
    const double x = Hazard_Number(self, GV_x), y = Hazard_Number(self, GV_y);
    Hazard_DrawShadow(self, other, x - 40, y - 20, x + 40, y + 20);
    frame.Line(4);
    Progress_Read(self, GV_Z, z);
    // The test comes before the subtraction, so a bullet at Z 1 is lowered to 0 and drawn once on
    // the ground before it is destroyed.
    if (!Progress_Greater(z, 0)) {
        frame.Line(5);
        instance_destroy_direct(self, self, 0, nullptr);
    } else {
        frame.Line(7);
        RValue_AddAssignInt(z, -1);
        Progress_Write(self, GV_Z, z);
    }
    frame.Line(9);
    // Read again so that the sprite uses the height just stored. With y 400 and Z 99 it is drawn
    // at 301, while the shadow spans 380 to 420.
    Progress_Read(self, GV_Z, z);
    // Sub-image -1 means the instance's current image_index, which lets image_speed animate the
    // sprite.
    Graphics_DrawSpriteExt(self, kBulletSprite, -1, static_cast<float>(Hazard_Number(self, GV_x)),
                           static_cast<float>(Hazard_Number(self, GV_y) - RValue_ToReal(z)), 1, 1, 0, kBlend,
                           1);
}

void kvl_Object_obj_LAZER_Create_0(CInstance* self, CInstance* other) {
    GameFrame<1> frame("kvl_Object_obj_LAZER_Create_0", self);
    if (!AimOrLeave(frame, self, other, kLaserAnimation)) return;
    frame.Line(5);
    RValue* speed = frame.Temp(0);
    // The pick stays in the frame's temporary, so the frame releases it however the event ends.
    Hazard_Choose(speed, {6, 8, 10});
    Progress_Write(self, GV_speed, speed);
    frame.Line(6);
    Play_SetAlarm(self, 0, kPuffSteps);
}

void kvl_Object_obj_LAZER_Alarm_0(CInstance* self, CInstance* other) {
    GameFrame<0> frame("kvl_Object_obj_LAZER_Alarm_0", self);
    frame.Line(1);
    // An alarm fires once, so it is set again here to keep a puff coming every 10 steps.
    Play_SetAlarm(self, 0, kPuffSteps);
    frame.Line(2);
    // Both ends are included: a laser at x 200 leaves its puff between 170 and 230.
    const double x = Hazard_Number(self, GV_x) + Math_IRandomRange(-kPuffScatter, kPuffScatter);
    Progress_InstanceCreate(self, other, x, Hazard_Number(self, GV_y), OBJ_RAM_TRAIL);
}

void kvl_Object_obj_LAZER_Step_0(CInstance* self, CInstance* other) {
    GameFrame<1> frame("kvl_Object_obj_LAZER_Step_0", self);
    RValue* x = frame.Temp(0);
    frame.Line(1);
    Hazard_DepthFrom(self, GV_y);
    frame.Line(2);
    Progress_Read(self, GV_x, x);
    // The comparison is strict, so x -500 stays and anything below goes. No other edge is tested
    // here.
    if (!Play_Less(x, kLaserLimit)) return;
    frame.Line(3);
    Hazard_DeactivateSelf(self, other);
}

// The beam's four edges flicker independently: outer left, outer right, core left, core right.
void kvl_Object_obj_LAZER_Draw_0(CInstance* self, CInstance* other) {
    GameFrame<0> frame("kvl_Object_obj_LAZER_Draw_0", self);
    frame.Line(1);
    // This alpha holds for both rectangles, and the yellow core is blended over the white one, so
    // their order matters.
    GR_Draw_SetAlpha(static_cast<float>(kBeamAlpha));
    frame.Line(2);
    double x = Hazard_Number(self, GV_x), y = Hazard_Number(self, GV_y);
    // Each random pick has its own statement because C++ does not fix the order in which call
    // arguments are evaluated. With x 400, the outer left edge falls between 366 and 374 and the
    // outer right between 426 and 434.
    const double outerLeft = x - kBeamHalfWidth + Math_IRandomRange(-kJitter, kJitter);
    const double outerRight = x + kBeamHalfWidth + Math_IRandomRange(-kJitter, kJitter);
    // Subtracting the height takes the beam upwards from the laser's own y.
    Hazard_DrawRectangle(self, other, outerLeft, y, outerRight, y - kBeamHeight, kWhite);
    frame.Line(3);
    x = Hazard_Number(self, GV_x), y = Hazard_Number(self, GV_y);
    const double coreLeft = x - kCoreHalfWidth + Math_IRandomRange(-kJitter, kJitter);
    const double coreRight = x + kCoreHalfWidth + Math_IRandomRange(-kJitter, kJitter);
    Hazard_DrawRectangle(self, other, coreLeft, y, coreRight, y - kBeamHeight, kYellow);
    frame.Line(4);
    // Must come before the sprite, which would otherwise be drawn at 0.4, as would whatever is
    // drawn after this event.
    GR_Draw_SetAlpha(1.0f);
    frame.Line(5);
    Graphics_DrawSprite(self, kLaserSprite, -1, static_cast<float>(Hazard_Number(self, GV_x)),
                        static_cast<float>(Hazard_Number(self, GV_y)));
}
