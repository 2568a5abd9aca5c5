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

// Calls X(n) for each token number n, 1 to 22.
#define HC_FOR_EACH_TOKEN(X)                                                                                 \
    X(1)                                                                                                     \
    X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19)      \
        X(20) X(21) X(22)

#define HC_TOKEN_EVENTS(n)                                                                                   \
    void kvl_Object_obj_ACH_##n##_Create_0(CInstance* self, CInstance* other);                               \
    void kvl_Object_obj_ACH_##n##_Destroy_0(CInstance* self, CInstance* other);                              \
    void kvl_Object_obj_ACH_##n##_Step_0(CInstance* self, CInstance* other);                                 \
    void kvl_Object_obj_ACH_##n##_Collision_obj_RAM(CInstance* self, CInstance* other);                      \
    void kvl_Object_obj_ACH_##n##_Other_0(CInstance* self, CInstance* other);                                \
    void kvl_Object_obj_ACH_##n##_Draw_0(CInstance* self, CInstance* other);
HC_FOR_EACH_TOKEN(HC_TOKEN_EVENTS)
#undef HC_TOKEN_EVENTS
