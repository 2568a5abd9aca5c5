// obj_NAME, the title banner shown with the menu (placed in the room, depth -10, drawn with its own
// sprite). Create: D = 0 and the title sound 6. Step: while D = 1 (the play button sets it) vspeed falls
// by 1 each step, so the banner speeds up without limit; whatever D is, a banner above y = -1000 (by
// more than the epsilon) destroys itself. Destroy: the music, sound 0, looped. Main thread.
#pragma once

class CInstance;

void kvl_Object_obj_NAME_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_NAME_Step_0(CInstance* self, CInstance* other);
void kvl_Object_obj_NAME_Destroy_0(CInstance* self, CInstance* other);
