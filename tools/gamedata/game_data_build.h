// The game's own data file, built from the compiled game's list of functions and objects with the
// writer of tools/datawin: header and options (audio on), the store extension's declarations, the
// sounds, the sprites on texture pages, the objects with their events, the room, the scripts,
// the global init list and the code entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameDataCheck {
    std::vector<std::string> problems; // one line per failed check; empty when the file is sound
};

// What a test adds to the game's own data: the game itself has none of it.
struct GameDataExtras {
    // A tile set "ts_extra" of four 16 x 16 tiles, animated over three frames, cut from the first frame
    // of the game's first sprite.
    bool tileSet = false;
    // A texture group "sweep" holding the first texture page, the first sprite and the tile set (when
    // there is one).
    bool textureGroup = false;
    // A sprite "spr_sequenced" after the game's, drawn as the first one's first frame, with a sequence
    // of its own: a sprite-frames track of two keyframes and a message keyframe of two messages.
    bool sequencedSprite = false;
    // A room "rm_second" after the game's in the room order: one layer "Second" holding one placed
    // instance of the game's first object.
    bool secondRoom = false;
    // A constructor script "extra_constructor" whose code index lies past the compiled game's code: no
    // compiled function is linked to it (a test gives it code of its own).
    bool constructorScript = false;
};

// The file's bytes; every check of the built content is run and its failures are listed in check.
// Without the store extension the EXTN chunk declares no package and the room holds no login
// controller (tests of a game without the store).
std::vector<uint8_t> GameData_Build(GameDataCheck& check, bool withStore = true, const GameDataExtras& extras = {});

// The 25 store functions that the compiled code names, in declaration order.
const std::vector<std::string>& GameData_StoreFunctionNames();
