// The checks of the built game data: what the compiled code assumes of objects, events, sprites,
// sounds, options and the room. Each failure adds one line to check.problems.
#pragma once

#include "datawin/object_chunk.h"
#include "datawin/room_chunk.h"
#include "gamedata/game_data_build.h"
#include "gamedata/game_sounds.h"
#include "gamedata/game_sprites.h"

#include <cstdint>
#include <vector>

// The room holds the store's login controller exactly when the file declares the store (withStore).
void GameData_Check(GameDataCheck& check, const std::vector<ObjectInfo>& objects,
                    const std::vector<GameSprite>& sprites, const std::vector<GameSound>& sounds,
                    uint32_t optionBits, const RoomInfo& room, bool withStore = true);

// Whether bytes are a RIFF WAVE image that the sound reader takes: "fmt " before "data", PCM (format
// 1), 8 or 16 bits, 1 or 2 channels.
bool GameData_IsPcmWav(const std::vector<uint8_t>& bytes);
