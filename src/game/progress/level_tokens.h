// The level-end tokens obj_ACH_1 .. obj_ACH_22 (object 26 + n for token n): the compiled events of the
// family, one set of six per token.
//
// A token fades in over 100 Draw events (Z from 100 to 0: four copies of sprite 26 converging on it at
// alpha 2 / Z), then waits for the ram. A touch while it is fully shown and not yet taken drops it
// (vspeed 8, sound 6, ZZ = 1); its Step then lowers vspeed by 1 each step, so it falls 28 pixels in
// seven steps and rises out of the room, where it destroys itself. Its Destroy event advances the
// game, in this order: creates the next level (token 22: the ending) at (960, 540), raises LEW by 1,
// saves LEW in "Hornclash.sav" (section and key "level"), and, while a store user is logged in
// (userID not ""), asks the store to unlock every Obj_EpicGames_Achievement whose AchievementId is the
// token's achievement name ("ach_<n>"). Main thread, inside the frame's event phases.
#pragma once

class CInstance;

#define HC_TOKEN_EVENTS(n)                                                                                   \
    void kvl_Object_obj_ACH_##n##_Create_0(CInstance* self, CInstance* other);                               \
    void kvl_Object_obj_ACH_##n##_Destroy_0(CInstance* self, CInstance* other);                              \
    void kvl_Object_obj_ACH_##n##_Step_0(CInstance* self, CInstance* other);                                 \
    void kvl_Object_obj_ACH_##n##_Collision_obj_RAM(CInstance* self, CInstance* other);                      \
    void kvl_Object_obj_ACH_##n##_Other_0(CInstance* self, CInstance* other);                                \
    void kvl_Object_obj_ACH_##n##_Draw_0(CInstance* self, CInstance* other);
HC_TOKEN_EVENTS(1)
HC_TOKEN_EVENTS(2)
HC_TOKEN_EVENTS(3)
HC_TOKEN_EVENTS(4)
HC_TOKEN_EVENTS(5)
HC_TOKEN_EVENTS(6)
HC_TOKEN_EVENTS(7)
HC_TOKEN_EVENTS(8)
HC_TOKEN_EVENTS(9)
HC_TOKEN_EVENTS(10)
HC_TOKEN_EVENTS(11)
HC_TOKEN_EVENTS(12)
HC_TOKEN_EVENTS(13)
HC_TOKEN_EVENTS(14)
HC_TOKEN_EVENTS(15)
HC_TOKEN_EVENTS(16)
HC_TOKEN_EVENTS(17)
HC_TOKEN_EVENTS(18)
HC_TOKEN_EVENTS(19)
HC_TOKEN_EVENTS(20)
HC_TOKEN_EVENTS(21)
HC_TOKEN_EVENTS(22)
#undef HC_TOKEN_EVENTS
