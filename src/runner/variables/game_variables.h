// The built-in game-wide variables (argument0, room, score, view_xview, fps, error_last ...), in
// blocks that the registration of the built-in variable lists calls in order. A getter ignores self;
// array variables take the index as unsigned and use element 0 for an index not below their length.
// Main thread only.
#pragma once

// room .. room_persistent, with the game's identity and folders between them.
void GameVariables_RegisterRoom();
// background_color .. background_alpha, the legacy backgrounds of the current room.
void GameVariables_RegisterBackgrounds();
// view_enabled .. view_camera, the views of the current room.
void GameVariables_RegisterViews();
// cursor_sprite, the show flags and the captions.
void GameVariables_RegisterDisplay();
// fps .. current_second.
void GameVariables_RegisterClocks();
// event_type .. error_last.
void GameVariables_RegisterEvents();
// application_surface, font_texture_page_size, audio_bus_main.
void GameVariables_RegisterHandles();
