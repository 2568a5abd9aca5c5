// The steps that the compiled events of the explosions, rockets, bullets and lasers share beside those
// of play_steps.h: reads as numbers, the depth from a position, the test and aim at the ram,
// deactivating oneself, the explosion at one's position, the black ground shadow, the beam's filled
// rectangles and random picks. Main thread only, inside the events; every failure is the entry point's
// script error.
#pragma once

#include <initializer_list>

#include "game/game_symbols.h"

class CInstance;
struct RValue;

// Variable v of self as a number (RValue_ToReal of what it holds).
double Hazard_Number(CInstance* self, GameVariable v);

// depth = -v (y, or x for the rockets that fly along the top and the bottom).
void Hazard_DepthFrom(CInstance* self, GameVariable v);

// instance_exists (obj_RAM) through its record.
bool Hazard_RamExists(CInstance* self, CInstance* other);

// direction = point_direction (x, y, the ram's x, the ram's y), the ram's position read from the first
// live obj_RAM ("Unable to find any instance ..." when there is none).
void Hazard_AimAtRam(CInstance* self);

// instance_deactivate_object (id) through its record: self leaves play without its Destroy event.
void Hazard_DeactivateSelf(CInstance* self, CInstance* other);

// instance_create (x, y, obj_BOOM): the explosion at self's position.
void Hazard_Explode(CInstance* self, CInstance* other);

// draw_set_alpha (0.2); draw_ellipse_colour (x1, y1, x2, y2, black, black, filled); draw_set_alpha (1).
void Hazard_DrawShadow(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2);

// draw_rectangle_colour (x1, y1, x2, y2, the colour at all four corners, filled) at the current alpha.
void Hazard_DrawRectangle(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2,
                          double colour);

// out = choose (values...), one of them with equal chance.
void Hazard_Choose(RValue* out, std::initializer_list<double> values);
