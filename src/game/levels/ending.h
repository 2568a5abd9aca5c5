// obj_END, the ending, which level 22 leaves at the zone centre (depth -2000). Create: Z = 100, alarm 0
// = 600, the title sound 6. Draw: the picture (sprite 29) assembles from four converging copies over
// 100 drawn frames (the frame that brings Z to 0 draws them at alpha 2 / 0, held to 1), then stands at
// alpha 1. Alarm 0, 600 steps after creation: game_restart. Main thread.
#pragma once

class CInstance;

void kvl_Object_obj_END_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_END_Alarm_0(CInstance* self, CInstance* other);
void kvl_Object_obj_END_Draw_0(CInstance* self, CInstance* other);
