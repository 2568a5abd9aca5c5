/*
 * Runs the events of the rocket family over a handful of shared bodies. The macros near the end
 * stamp out the event functions of each object and bind Create, Step and Draw to a constant row of
 * settings, so the members differ mostly by data. Create gives a rocket its horizontal speed, Step
 * takes the side-flying ones out of play beyond a limit, and the collision events destroy it, with
 * the explosion left to the Destroy event. Each body opens a GameFrame under the event's own name
 * and sets the line number before the work of that line.
 */
#include "game/hazards/rockets.h"

#include "game/game_frame.h"
#include "game/hazards/hazard_steps.h"
#include "game/play/play_steps.h"
#include "game/progress/progress_steps.h"
#include "instance/commands/with_iterator.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/sprite_draw_entry.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"

#include <cstdint>

namespace {

// What sets one member apart from the others.
struct Rocket {
    GameVariable depthFrom; // depth = minus this position
    bool movesLeft;         // hspeed negated; deactivated left of kLeftLimit, else right of kRightLimit
    double imageSpeed;
    // Also the index given straight to Graphics_DrawSprite, so drawing does not depend on the
    // instance's own sprite setting.
    int32_t sprite;
    bool shadow; // a black shadow under the sprite
};

constexpr Rocket kLeft{GV_y, true, 0.2, 21, true};
constexpr Rocket kRight{GV_y, false, 0.2, 20, true};
constexpr Rocket kLeftPro{GV_y, true, 0.01, 22, false};
constexpr Rocket kRightPro{GV_y, false, 0.01, 23, false};
// These two take their depth from x instead of y. Their direction only sets the sign of hspeed in
// Create: no Step event is bound to them, so the limits below do not apply.
constexpr Rocket kTop{GV_x, true, 0.2, 17, false};
constexpr Rocket kDown{GV_x, false, 0.2, 19, false};

// The levels launch left-flying rockets at x 2220 and right-flying ones at -300, so each starts on
// the other direction's limit and crosses 2520 px before it is removed: about 630 steps at speed
// 4, 420 at speed 6.
constexpr double kLeftLimit = -300;
constexpr double kRightLimit = 2220;

// The depth is set here once and Step does not renew it. For the side-flying rockets that is
// enough, since only a horizontal speed is written and y stays as it was.
void Create(const char* name, const Rocket& rocket, CInstance* self) {
    GameFrame<1> frame(name, self);
    frame.Line(1);
    Hazard_DepthFrom(self, rocket.depthFrom);
    frame.Line(2);
    RValue* speed = frame.Temp(0);
    Hazard_Choose(speed, {4, 6});
    // The sign is applied after the choice, so both directions draw from the same two magnitudes:
    // a pick of 6 becomes hspeed -6 or 6.
    if (rocket.movesLeft)
        Progress_WriteNumber(self, GV_hspeed, -RValue_ToReal(speed));
    else
        Progress_Write(self, GV_hspeed, speed);
    frame.Line(3);
    Progress_WriteNumber(self, GV_image_speed, rocket.imageSpeed);
}

// Deactivates the rocket once it has flown past its limit.
void Step(const char* name, const Rocket& rocket, CInstance* self, CInstance* other) {
    GameFrame<1> frame(name, self);
    RValue* x = frame.Temp(0);
    frame.Line(1);
    Progress_Read(self, GV_x, x);
    // Only the limit in the direction of flight is tested, so a rocket may start beyond the
    // opposite edge without being removed at once. For a left-moving one, x = -300 still flies on
    // and x = -301 is past.
    const bool past = rocket.movesLeft ? Play_Less(x, kLeftLimit) : Progress_Greater(x, kRightLimit);
    if (!past) return;
    frame.Line(2);
    // Deactivation runs no Destroy event, so a rocket that leaves the arena makes no explosion.
    Hazard_DeactivateSelf(self, other);
}

// Serves the collisions whose one effect is to remove the rocket. The rocket is passed as both
// self and other, so its partner is untouched here and goes only if its own event destroys it.
void DestroySelf(const char* name, CInstance* self) {
    GameFrame<0> frame(name, self);
    frame.Line(1);
    instance_destroy_direct(self, self, 0, nullptr);
}

// Keeping the explosion in the Destroy event means the collision bodies need not create one
// themselves.
void Explode(const char* name, CInstance* self, CInstance* other) {
    GameFrame<0> frame(name, self);
    frame.Line(1);
    Hazard_Explode(self, other);
}

void Draw(const char* name, const Rocket& rocket, CInstance* self, CInstance* other) {
    GameFrame<0> frame(name, self);
    int32_t line = 1;
    if (rocket.shadow) {
        frame.Line(line);
        const double x = Hazard_Number(self, GV_x), y = Hazard_Number(self, GV_y);
        // Drawn before the sprite so that the sprite covers it. The box is 100 px wide and 30
        // high: a rocket at (500, 300) gets the corners (450, 280) and (550, 310).
        Hazard_DrawShadow(self, other, x - 50, y - 20, x + 50, y + 10);
        line += 3;
    }
    frame.Line(line);
    // Frame -1 stands for the instance's current animation frame, which lets the image_speed set
    // in Create show.
    Graphics_DrawSprite(self, rocket.sprite, -1, static_cast<float>(Hazard_Number(self, GV_x)),
                        static_cast<float>(Hazard_Number(self, GV_y)));
}

// obj_ROCKET_top meets the ram: its event destroys the rocket twice; the second call finds it
// destroyed and does nothing.
void TopMeetsRam(CInstance* self) {
    GameFrame<0> frame("kvl_Object_obj_ROCKET_top_Collision_obj_RAM", self);
    frame.Line(1);
    instance_destroy_direct(self, self, 0, nullptr);
    frame.Line(2);
    instance_destroy_direct(self, self, 0, nullptr);
}

// obj_ROCKET_down meets the ram: with (the ram's id) instance_destroy, then the rocket itself.
void DownMeetsRam(CInstance* self, CInstance* other) {
    GameFrame<1> frame("kvl_Object_obj_ROCKET_down_Collision_obj_RAM", self);
    RValue* ram = frame.Temp(0);
    frame.Line(1);
    // Using the id as the target limits the loop to the one ram that was hit, not every instance
    // of its object.
    Progress_Read(other, GV_id, ram);
    // The iterator rebinds these copies, so self still names the rocket when the last call
    // destroys it.
    QXObjectBase* withSelf = self;
    QXObjectBase* withOther = other;
    WithIterator iterator;
    if (VM_WithBegin(&iterator, &withSelf, &withOther, ram) > 0) {
        do {
            frame.Line(2);
            instance_destroy_direct(withSelf, withOther, 0, nullptr);
        } while (VM_WithNext(&iterator, &withSelf));
    }
    // Called even when the loop body was skipped, so each VM_WithBegin has its matching end.
    VM_WithEnd(&iterator, &withSelf, &withOther);
    frame.Line(4);
    instance_destroy_direct(self, self, 0, nullptr);
}

} // namespace

// The function name and the string given to GameFrame are built from the same argument, so they
// cannot drift apart.
#define HC_ROCKET_BODIES(member, rocket)                                                                     \
    void kvl_Object_##member##_Create_0(CInstance* self, CInstance*) {                                       \
        Create("kvl_Object_" #member "_Create_0", rocket, self);                                             \
    }                                                                                                        \
    void kvl_Object_##member##_Destroy_0(CInstance* self, CInstance* other) {                                \
        Explode("kvl_Object_" #member "_Destroy_0", self, other);                                            \
    }                                                                                                        \
    void kvl_Object_##member##_Draw_0(CInstance* self, CInstance* other) {                                   \
        Draw("kvl_Object_" #member "_Draw_0", rocket, self, other);                                          \
    }
HC_ROCKET_BODIES(obj_ROCKET_left, kLeft)
HC_ROCKET_BODIES(obj_ROCKET_right, kRight)
HC_ROCKET_BODIES(obj_ROCKET_left_PRO, kLeftPro)
HC_ROCKET_BODIES(obj_ROCKET_right_PRO, kRightPro)
HC_ROCKET_BODIES(obj_ROCKET_top, kTop)
HC_ROCKET_BODIES(obj_ROCKET_down, kDown)
#undef HC_ROCKET_BODIES

#define HC_SIDE_ROCKET_BODIES(member, rocket)                                                                \
    void kvl_Object_##member##_Step_0(CInstance* self, CInstance* other) {                                   \
        Step("kvl_Object_" #member "_Step_0", rocket, self, other);                                          \
    }                                                                                                        \
    void kvl_Object_##member##_Collision_obj_ROCKET_left(CInstance* self, CInstance*) {                      \
        DestroySelf("kvl_Object_" #member "_Collision_obj_ROCKET_left", self);                               \
    }                                                                                                        \
    void kvl_Object_##member##_Collision_obj_ROCKET_right(CInstance* self, CInstance*) {                     \
        DestroySelf("kvl_Object_" #member "_Collision_obj_ROCKET_right", self);                              \
    }                                                                                                        \
    void kvl_Object_##member##_Collision_obj_RAM(CInstance* self, CInstance*) {                              \
        DestroySelf("kvl_Object_" #member "_Collision_obj_RAM", self);                                       \
    }
HC_SIDE_ROCKET_BODIES(obj_ROCKET_left, kLeft)
HC_SIDE_ROCKET_BODIES(obj_ROCKET_right, kRight)
HC_SIDE_ROCKET_BODIES(obj_ROCKET_left_PRO, kLeftPro)
HC_SIDE_ROCKET_BODIES(obj_ROCKET_right_PRO, kRightPro)
#undef HC_SIDE_ROCKET_BODIES

void kvl_Object_obj_ROCKET_top_Collision_obj_ROCKET_top(CInstance* self, CInstance*) {
    // Top and down rockets react to each other and to the ram, not to the side-flying ones. Each
    // event removes its own rocket only.
    DestroySelf("kvl_Object_obj_ROCKET_top_Collision_obj_ROCKET_top", self);
}
void kvl_Object_obj_ROCKET_top_Collision_obj_ROCKET_down(CInstance* self, CInstance*) {
    DestroySelf("kvl_Object_obj_ROCKET_top_Collision_obj_ROCKET_down", self);
}
void kvl_Object_obj_ROCKET_top_Collision_obj_RAM(CInstance* self, CInstance*) {
    TopMeetsRam(self);
}
void kvl_Object_obj_ROCKET_down_Collision_obj_ROCKET_top(CInstance* self, CInstance*) {
    DestroySelf("kvl_Object_obj_ROCKET_down_Collision_obj_ROCKET_top", self);
}
void kvl_Object_obj_ROCKET_down_Collision_obj_ROCKET_down(CInstance* self, CInstance*) {
    DestroySelf("kvl_Object_obj_ROCKET_down_Collision_obj_ROCKET_down", self);
}
// Passes other on, unlike the other collision events, because its body has to reach the ram.
void kvl_Object_obj_ROCKET_down_Collision_obj_RAM(CInstance* self, CInstance* other) {
    DownMeetsRam(self, other);
}
