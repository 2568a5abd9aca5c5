// Saved game states: game_save and game_save_buffer write the whole run-time state of the game (the
// run-time globals, the global variables, the cameras, every room state with its layers and
// instances, the input keys) as typed values, version 852; game_load and game_load_buffer queue such
// a state, which the frame applies at the start of the next step.
//
// A load is all or nothing: the whole state is parsed and checked first (every count and id against
// the bytes left, duplicate instance ids refused) and only a state that parses completely replaces
// the game's; any other leaves the game as it was. A save that meets a room with a physics world
// raises "ERROR: game_save unavailable for rooms using physics" and writes nothing, also when errors
// are muted. Main thread only.
#pragma once

#include <cstdint>

class SavedValueReader;
class SavedValueWriter;

// Writes the state into a new grow buffer and that as the whole save-area file of name (replacing
// the file only once it is written completely); false, with the old file kept, when it was not written.
[[nodiscard]] bool GameState_SaveFile(const char* name);
// Writes the state at the buffer's position, whole or not at all; false, with the buffer as it was,
// when the index names no buffer or the state was not written (no room left in the buffer, memory
// refused, a fast buffer, or a room with physics).
bool GameState_SaveBuffer(int32_t index);
// Reads the file (the save area first, then the game's folder) into a buffer the queue owns and
// queues it; warnings on the console for a missing name or file and for a load already queued.
void GameState_QueueLoadFile(const char* name);
// Queues the game's buffer of that index (it stays the game's); false when a load is already queued
// or the index names no buffer.
bool GameState_QueueLoadBuffer(int32_t index);
// The frame's step start: applies the queued state, if any, and then clears the keyboard and mouse
// (IO_Clear); true when it was applied. The queue's own buffer is deleted either way. A queued buffer
// that the game deleted meanwhile counts as gone, also when another buffer took its index.
bool GameState_ApplyQueuedLoad();
// Forgets the queue, deleting the queue's own buffer (game end and tests).
void GameState_ClearQueue();

// The whole state, written and parsed-then-applied (the pieces the four operations above use).
// Write answers false (writing nothing) for a room with a physics world.
[[nodiscard]] bool GameState_Write(SavedValueWriter& out);
[[nodiscard]] bool GameState_Read(SavedValueReader& in);

// What the runner keeps of the state: the frame counter of the header (steps drawn since the game
// started); 0 without the hooks.
struct GameStateHooks {
    int32_t (*getFrameCounter)() = nullptr;
    void (*setFrameCounter)(int32_t value) = nullptr;
};
void GameState_SetHooks(const GameStateHooks& hooks);
