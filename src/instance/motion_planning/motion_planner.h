// The stepping planners: straight-line steps that stop at the first obstacle, and potential-field steps
// that turn around obstacles. The step forms move the instance one step towards the goal; the path
// forms fill a path (straight, open, from the instance's position) with the steps it would take and
// leave the instance where it was, facing as it did.
//
// Free at a position is decided by the place queries with the object argument: -3 with checkAll no instance
// at all, -3 without it no solid instance, any other object or instance id no instance of that target. Main
// thread only.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// Direction in degrees (counter-clockwise, y down) from (x1, y1) to (x2, y2); 0 for the same point.
float Motion_PointDirection(float x1, float y1, float x2, float y2);

// One straight step of stepSize towards the goal (to the goal itself when it lies within the step),
// taken when free, the instance then facing along it. True when at the goal already or when the goal
// lay within the step, whether or not the step was free.
bool Motion_LinearStep(CInstance* instance, float xGoal, float yGoal, float stepSize, int32_t object,
                       bool checkAll);
// The linear steps from the instance's position until the goal (added, true) or the first step that
// is not free (false; the path ends at the last free position). False without a path or with a step
// size of 0 or less. The steps' collision tests may run script code (a skeleton's animation events),
// which may delete the path: it is found by its id when the steps are written, and then left alone
// when it has gone.
bool Motion_LinearPath(CInstance* instance, int32_t path, float xGoal, float yGoal, float stepSize,
                       int32_t object, bool checkAll);

// The potential-field settings: each of maximum rotation, rotation step and look-ahead at least 1.
void Motion_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot);
// One potential-field step: within a step of the goal as the linear step (true); else the headings
// nearest the goal's direction, alternately clockwise and counter-clockwise by the rotation step, that
// turn no more than the maximum rotation and are free a step and a look-ahead away; the first is taken.
// When none is, the instance turns on the spot by the maximum rotation when that is set. False unless
// at or within a step of the goal.
bool Motion_PotentialStep(CInstance* instance, float xGoal, float yGoal, float stepSize, int32_t object,
                          bool checkAll);
// Potential steps recorded in the path until the goal (true), a path longer than factor times the
// straight distance, or 101 steps in a row that gain no length (false). False without a path, with a
// factor below 1 or a step size of 0 or less. The path is found by its id as Motion_LinearPath does.
bool Motion_PotentialPath(CInstance* instance, int32_t path, float xGoal, float yGoal, float stepSize,
                          float factor, int32_t object, bool checkAll);
