// The game-wide variables of the current room, in the blocks that the registration of the built-in
// variable lists calls in its order. A getter ignores self; array variables take the index as unsigned
// and use element 0 for an index not below their length. Main thread only.
#pragma once

// room .. room_persistent, with the game's identity and folders between them.
void GameVariables_RegisterRoom();
// background_color .. background_alpha, the legacy backgrounds of the current room.
void GameVariables_RegisterBackgrounds();
// view_enabled .. view_camera, the views of the current room.
void GameVariables_RegisterViews();
