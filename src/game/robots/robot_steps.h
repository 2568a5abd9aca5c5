// The steps that the compiled events of the enemies share: their frame, number tests within the script
// epsilon, the random draws, the opening and closing statements
// of every moving enemy's Step, the slowing of a dash, the dash itself and object creation beside the
// enemy. Main thread only; every failure is the entry point's script error, which passes through.
#pragma once

#include <cstdint>

#include "game/game_frame.h"
#include "game/game_symbols.h"
#include "instance/instances/instance.h"

struct RValue;

// The frame of every enemy event: four temporaries.
using RobotFrame = GameFrame<4>;

// value <= number and value >= number as compiled code compares (the global epsilon); values that cannot be
// ordered pass neither (equality and "above" are Progress_Equals and Progress_Greater).
bool Robot_AtMost(const RValue* value, double number);
bool Robot_AtLeast(const RValue* value, double number);

// The Create statements every robot kind shares, in order: image_speed, robot_health, then shake,
// alpha, dead and D at 0.
void Robot_CreateCommon(RobotFrame& frame, CInstance* self, double imageSpeed, double health);

// irandom_range (-bound, bound) with the bound read from a value and cut toward zero (NaN gives 0, a
// bound beyond the 64-bit range its nearest end).
double Robot_Wobble(const RValue* bound);

// depth = -y (the Step's first statement).
void Robot_DepthFromY(RobotFrame& frame, CInstance* self);
// if shake <= 0 shake = 0 else shake -= 1 (the Step's last statement).
void Robot_ShakeCountdown(RobotFrame& frame, CInstance* self);
// The dash and volley kinds' Step between those two: at rest (speed <= 0) with D = 0, alarm[alarm] =
// delay() and D = 1; moving, speed -= slowing. delay is drawn only when the alarm is armed.
void Robot_SlowOrArm(RobotFrame& frame, CInstance* self, double slowing, int32_t alarm, double (*delay)());
// irandom_range (30, 90): the rest before a dash.
double Robot_RestDelay();
// The dash (Alarm 0 of the dash and volley kinds): with a ram, direction = point_direction (x, y, ram x,
// ram y), speed = dashSpeed, D = 0; without one nothing.
void Robot_Dash(RobotFrame& frame, CInstance* self, CInstance* other, double dashSpeed);

// instance_create (x + dx, y + dy, object) at the enemy's position read now.
void Robot_CreateBeside(RobotFrame& frame, CInstance* self, CInstance* other, double dx, double dy,
                        int32_t object);
