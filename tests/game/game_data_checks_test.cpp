// The checks that the data-file build runs on its content: the built content passes, and each kind of
// fault is reported.
#include "datawin/audio_chunks.h"
#include "game/game_objects.h"
#include "gamedata/game_data_build.h"
#include "gamedata/game_data_checks.h"
#include "instance/instances/event_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Looks for the text anywhere inside a problem, so a caller can name just the telling fragment of
// a message. With no problems the answer is false.
bool Mentions(const GameDataCheck& check, const std::string& text) {
    for (const std::string& problem : check.problems)
        if (problem.find(text) != std::string::npos) return true;
    return false;
}

TEST(GameDataChecks, TheBuiltContentPassesAndFaultsAreReported) {
    GameDataCheck built;
    EXPECT_FALSE(GameData_Build(built).empty());
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(built.problems.empty()) << built.problems.front();

    ObjectInfo level;
    level.name = Game_ObjectName(OBJ_LEVEL);
    level.events = {{EVENT_OTHER, 2, 0}}; // bound to code entry 0, a script
    // Three objects stand where 81 are expected, and the level sits at index 2 under a name that
    // belongs to another index.
    std::vector<ObjectInfo> objects(3);
    objects[0].name = Game_ObjectName(0);
    objects[2] = level;
    RoomInfo room;
    room.width = 1920, room.height = 1080, room.speed = 30;
    RoomInstanceInfo zone;
    zone.objectIndex = OBJ_ZONE;
    room.instances = {zone};
    // Sprites other than 29 stay empty, which accounts for the missing sprite 0 and for sprite 8
    // having too few frames.
    std::vector<GameSprite> sprites(30);
    sprites[29].width = 2000, sprites[29].height = 100; // the ending picture, wider than the screen
    sprites[29].frames.emplace_back(1, 1);
    const std::vector<uint8_t> samples(8, 0);
    // The last argument is the WAV format tag: 3 means floating-point samples, where PCM has 1.
    const std::vector<GameSound> sounds = {{"float", DataWin_MakeWav(1, 22050, 32, samples, 3), 1.0f}};

    GameDataCheck check;
    GameData_Check(check, objects, sprites, sounds, 0, room);
    for (const char* text :
         {"does not hold 81 objects", "object 2 is not named", "is not bound to", "sprite 0 is missing",
          "sprite 8 has fewer than 2 frames", "picture 29 is larger than 1920 x 1080", "sounds 0-11",
          "sound 0 is not a PCM WAV", "do not switch audio on", "the zone is not placed", "exactly one Level",
          "speed 60", "view 0"})
        EXPECT_TRUE(Mentions(check, text)) << text;
    EXPECT_TRUE(GameData_IsPcmWav(DataWin_MakeWav(2, 22050, 16, samples)));
    // Four bytes are shorter than a RIFF header, so the test must refuse them.
    EXPECT_FALSE(GameData_IsPcmWav(std::vector<uint8_t>(samples.begin(), samples.begin() + 4)));
}

} // namespace
