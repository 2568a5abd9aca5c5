// The enemies' fire: the bullet obj_ROBOT_bullet (22) that the shooting robots lob at the ram, and the
// laser obj_LAZER (4) that the levels send across the arena. The compiled events of both.
//
// Both aim once, in their Create event, at the ram's position of that moment (instance_exists first);
// created while no ram exists they deactivate themselves for good. The bullet (speed 6, animation 0.1)
// is drawn Z pixels above its black shadow, Z falling from 100 by 1 per Draw; the Draw that finds Z at
// 0 destroys it (still drawing it at height 0), and touching the ram by its ground mask destroys it
// whatever Z; its Destroy event leaves an explosion. The laser (speed choose (6, 8, 10), animation 0.2)
// puffs smoke (obj_RAM_trail, up to 30 px left or right) every 10 steps from 10 steps after its
// creation, draws a flickering white beam with a yellow core 3000 px up at alpha 0.4 under its sprite,
// and is deactivated once x < -500; it is never destroyed. Both set depth = -y every Step. Main thread,
// inside the frame's event phases.
#pragma once

class CInstance;

void kvl_Object_obj_ROBOT_bullet_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_ROBOT_bullet_Destroy_0(CInstance* self, CInstance* other);
void kvl_Object_obj_ROBOT_bullet_Step_0(CInstance* self, CInstance* other);
void kvl_Object_obj_ROBOT_bullet_Collision_obj_RAM(CInstance* self, CInstance* other);
void kvl_Object_obj_ROBOT_bullet_Draw_0(CInstance* self, CInstance* other);

void kvl_Object_obj_LAZER_Create_0(CInstance* self, CInstance* other);
void kvl_Object_obj_LAZER_Alarm_0(CInstance* self, CInstance* other);
void kvl_Object_obj_LAZER_Step_0(CInstance* self, CInstance* other);
void kvl_Object_obj_LAZER_Draw_0(CInstance* self, CInstance* other);
