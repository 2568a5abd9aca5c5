// The parsed form of a saved game state, checked whole before any of it is applied, with the writer
// and the parser of each block (game_state.h has the format's outline). Main thread only.
#pragma once

#include "input/virtual_keys.h"
#include "instance/saving/instance_serialise.h"
#include "room/layers/layer_saved.h"
#include "room/room.h"
#include "runtime/registries/variable_global.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SavedValueReader;
class SavedValueWriter;

constexpr int32_t kGameStateVersion = 852;

struct SavedHeader {
    int32_t gameId = 0;
    int32_t room = -1;
    int32_t pendingRoomAction = -1;
    int32_t transitionKind = 0;
    int32_t score = 0;
    int32_t showScore = 0, scoreSet = 0;
    std::string scoreCaption;
    int32_t lives = 0, showLives = 0;
    std::string livesCaption;
    double health = 0;
    int32_t showHealth = 0;
    std::string healthCaption;
    int32_t cursorSprite = -1;
    int32_t frameCounter = 0;
    int32_t drawEvents = 1;
};

struct SavedCamera {
    int32_t id = 0;
    std::array<float, 6 * 16> matrices{}; // projection, view, view x projection and their inverses
    std::array<float, 9> view{};          // x, y, width, height, speed x, speed y, border x, border y, angle
    int32_t target = -1;
    int32_t scripts[3] = {-1, -1, -1};    // begin, end, update
    int32_t simple2D = 1, dirty = 0;
};

struct SavedRoom {
    std::string caption;
    int32_t width = 0, height = 0, speed = 0, persistent = 0;
    uint32_t backgroundColour = 0;
    int32_t showBackgroundColour = 0;
    std::string creationCodeName;
    RoomBackground backgrounds[8];
    int32_t viewsEnabled = 0;
    RoomView views[8];
    std::vector<RoomTile> tiles;
    std::vector<SavedLayer> layers;
    std::vector<InstanceBlock> active;
    std::vector<InstanceBlock> deactivated;
};

struct SavedGameState {
    SavedHeader header;
    SavedGlobals globals;
    std::vector<std::optional<SavedCamera>> cameras;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    std::vector<std::unique_ptr<SavedRoom>> rooms; // null: an empty slot
    IOVirtualKeyState keys;
};

void GameState_WriteHeader(SavedValueWriter& out);
void CCameraManager_Serialise(SavedValueWriter& out);
void CRoom_Serialise(CRoom* room, SavedValueWriter& out);
// The input keys block (version 852, a count and 11 numbers per key).
void GameState_WriteVirtualKeys(SavedValueWriter& out);

[[nodiscard]] bool GameState_ReadHeader(SavedValueReader& in, SavedHeader* out);
[[nodiscard]] bool CCameraManager_ReadSaved(SavedValueReader& in, std::vector<std::optional<SavedCamera>>* out);
[[nodiscard]] bool CRoom_ReadSaved(SavedValueReader& in, SavedRoom* out);
[[nodiscard]] bool GameState_ReadVirtualKeys(SavedValueReader& in, IOVirtualKeyState* out);
// Parses the whole state after the version; false when any part does not parse, two instances share
// an id, or the pending room action is neither an action code nor a room of the game.
[[nodiscard]] bool GameState_Parse(SavedValueReader& in, SavedGameState* out);

// Puts a parsed state in force: the header's globals, the global variables, the cameras, the room
// states with their instances (the current room's on its layers and in the id map), rebuilds the
// collision tree, and puts the input keys in force. Consumes the state. Everything that needs memory is
// made before the game's state changes, so that a refusal leaves the game as it was: the error a game
// raises for it goes on, a refusal muted answers false. An error raised by the old rooms' Clean Up
// events is raised once the new state is in force.
bool GameState_Commit(SavedGameState& state);
