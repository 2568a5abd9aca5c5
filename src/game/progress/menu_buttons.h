// The main menu's five buttons (objects 74 .. 78): the compiled events of each.
//
// Every button rests at the y it was created at (Dy) and rises by its hover lift D: the mouse entering
// sets D = 4 and plays sound 7, leaving sets D = 0 silently, and each Step puts y = Dy - D. The hover
// lasts while the pointer is on the button at rest or lifted, so a pointer on the bottom edge keeps it
// up rather than making it rise and drop every other frame. Besides:
// - restart (74): shows frame 0 while LEW is 1 and frame 1 while it is above 1; held while LEW is
//   above 1, it sets LEW to 1, plays sound 4 and saves LEW in "Hornclash.sav";
// - play (75): pressed, it destroys itself; its Destroy event sends every title banner away (D = 1),
//   creates the ram and the level object that LEW names (none for a LEW outside 1 .. 22) at
//   (960, 540), and destroys the sound, full-screen, restart and exit buttons;
// - sound (76): gain is 0 at creation when the master gain is 0 (switched off before a restart), else
//   1; pressed, it sets the master gain to 0 (gain 0) or back to 1 (gain 1) and shows frame 0 while
//   gain is 1, frame 1 while it is 0;
// - full screen (77): pressed, it switches the window out of full screen or into it;
// - exit (78): pressed, it ends the game.
// Main thread, inside the frame's mouse, step and destroy handling.
#pragma once

class CInstance;

#define HC_BUTTON_EVENTS(object)                                                                             \
    void kvl_Object_##object##_Create_0(CInstance* self, CInstance* other);                                  \
    void kvl_Object_##object##_Step_0(CInstance* self, CInstance* other);                                    \
    void kvl_Object_##object##_Mouse_10(CInstance* self, CInstance* other);                                  \
    void kvl_Object_##object##_Mouse_11(CInstance* self, CInstance* other);
HC_BUTTON_EVENTS(obj_MENU_RESTART)
HC_BUTTON_EVENTS(obj_MENU_PLAY)
HC_BUTTON_EVENTS(obj_MENU_SOUND)
HC_BUTTON_EVENTS(obj_MENU_FULLSCREEN)
HC_BUTTON_EVENTS(obj_MENU_EXIT)
#undef HC_BUTTON_EVENTS

void kvl_Object_obj_MENU_RESTART_Mouse_0(CInstance* self, CInstance* other);
void kvl_Object_obj_MENU_PLAY_Mouse_4(CInstance* self, CInstance* other);
void kvl_Object_obj_MENU_PLAY_Destroy_0(CInstance* self, CInstance* other);
void kvl_Object_obj_MENU_SOUND_Mouse_4(CInstance* self, CInstance* other);
void kvl_Object_obj_MENU_FULLSCREEN_Mouse_4(CInstance* self, CInstance* other);
void kvl_Object_obj_MENU_EXIT_Mouse_4(CInstance* self, CInstance* other);
