// The store's compiled events: the login controller (Obj_EpicGames_Controller), which logs the player
// in through the store extension, keeps the login fresh and sets the global userID; the achievements
// controller, which turns the store's achievement definitions into Obj_EpicGames_Achievement instances
// and clears the locked flag of those the player has; and the achievement object's Create.
#pragma once

class CInstance;

void kvl_Object_Obj_EpicGames_Controller_Create_0(CInstance* self, CInstance* other);
void kvl_Object_Obj_EpicGames_Controller_Alarm_0(CInstance* self, CInstance* other);
void kvl_Object_Obj_EpicGames_Controller_Step_0(CInstance* self, CInstance* other);
void kvl_Object_Obj_EpicGames_Controller_Other_63(CInstance* self, CInstance* other);
void kvl_Object_Obj_EpicGames_Controller_Other_70(CInstance* self, CInstance* other);
void kvl_Object_Obj_EpicGames_Controller_CleanUp_0(CInstance* self, CInstance* other);

void kvl_Object_Obj_EpicGames_Achievements_Controller_Create_0(CInstance* self, CInstance* other);
void kvl_Object_Obj_EpicGames_Achievements_Controller_Other_70(CInstance* self, CInstance* other);

void kvl_Object_Obj_EpicGames_Achievement_Create_0(CInstance* self, CInstance* other);
