// The built-in game-wide variables (argument0, debug_mode, fps, error_last ...), in blocks that the
// registration of the built-in variable lists calls in order; those of the current room are the room
// built-ins'. A getter ignores self; array variables take the index as unsigned and use element 0 for
// an index not below their length. Main thread only.
#pragma once

// cursor_sprite, the show flags and the captions.
void GameVariables_RegisterDisplay();
// fps .. current_second.
void GameVariables_RegisterClocks();
// event_type .. error_last.
void GameVariables_RegisterEvents();
// application_surface, font_texture_page_size, audio_bus_main.
void GameVariables_RegisterHandles();
