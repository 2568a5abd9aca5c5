// The boundary phase of a step: Outside Room (7, 0) once when an instance leaves the room, Intersect
// Boundary (7, 1) every step an instance crosses its edge, and for each view in use Outside View
// (7, 40 + j) and Boundary View (7, 50 + j). An instance's shape is its bounding box when its sprite
// or mask is a sprite, else its position. Each event is a common dispatch pass of its own.
#pragma once

// Nothing without a current room. Views in use are those visible while the room's views are
// enabled; in games of the newer data format a view shows its camera (a view without one has an
// empty rectangle), otherwise its view rectangle turned by its angle.
void Event_DispatchBoundaries();
