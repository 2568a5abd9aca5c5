// The explosion obj_BOOM (21) and its damage area obj_BOOM_mask (5): the compiled events of the two.
// Neither has a Draw event; the engine draws each with its object's sprite (the area's is invisible).
//
// An explosion sets its depth from y, animates at 0.2, resets the global view_shake to 20 (several in
// one step do not add up), lays its damage area at its own position, plays sound 2 and destroys itself
// when its animation ends. The damage area lives 10 steps (alarm 0); whatever touches it reacts through
// its own collision event. Main thread, inside the frame's event phases.
#pragma once

class CInstance;

void kvl_Object_obj_BOOM_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_BOOM_Other_7(CInstance* self, CInstance* other);
void kvl_Object_obj_BOOM_mask_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_BOOM_mask_Alarm_0(CInstance* self, CInstance* other);
