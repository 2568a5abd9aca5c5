/*
 * Compares the built structures with what the compiled code expects and collects each mismatch as
 * a line of text. The four checks add their lines and carry on, so one run can report many
 * problems. The object check works in both directions: an event must be bound to the code entry of
 * the matching name, and an entry named as an object event must be bound to some event. Sprites,
 * sounds and the room are held against fixed indexes, counts and sizes. The WAV test reads the
 * bytes themselves and can be called on its own.
 */
#include "gamedata/game_data_checks.h"

#include "game/game_functions.h"
#include "game/game_objects.h"
#include "instance/instances/event_dispatch.h"
#include "loader/game_options.h"

#include <map>
#include <set>
#include <string>

namespace {

// Reads little-endian, as RIFF stores its numbers. There is no range check, so the caller must
// know that four bytes exist from this offset on.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

uint16_t Half(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The name the function list must give the event: "kvl_Object_<object>_<event>_<subtype>", a
// collision naming the other object.
std::string EventFunctionName(int32_t object, int32_t type, int32_t subtype) {
    static const std::map<int32_t, const char*> names = {
        {EVENT_CREATE, "Create"},   {EVENT_DESTROY, "Destroy"},     {EVENT_ALARM, "Alarm"},
        {EVENT_STEP, "Step"},       {EVENT_COLLISION, "Collision"}, {EVENT_MOUSE, "Mouse"},
        {EVENT_OTHER, "Other"},     {EVENT_DRAW, "Draw"},           {EVENT_KEYPRESS, "KeyPress"},
        {EVENT_CLEANUP, "CleanUp"},
    };
    const auto found = names.find(type);
    // An event type outside the table gives an empty name, which then fails to match the code
    // entry's name in CheckObjects.
    if (found == names.end()) return "";
    // For a collision the subtype is the index of the other object, whose name ends the function
    // name. For other events the number ends it, as in "_Alarm_0".
    const char* other = type == EVENT_COLLISION ? Game_ObjectName(subtype) : nullptr;
    if (type == EVENT_COLLISION && other == nullptr) return "";
    return std::string("kvl_Object_") + Game_ObjectName(object) + "_" + found->second + "_" +
           (other != nullptr ? std::string(other) : std::to_string(subtype));
}

void CheckObjects(GameDataCheck& check, const std::vector<ObjectInfo>& objects) {
    auto fail = [&](const std::string& line) { check.problems.push_back(line); };
    if (objects.size() != static_cast<size_t>(kGameObjectCount))
        fail("the data file does not hold 81 objects");
    std::set<std::string> names;
    // Kept across all objects, unlike the set of events below, so a code entry bound twice is
    // found even when two different objects use it.
    std::set<int32_t> boundCode;
    for (size_t i = 0; i < objects.size(); ++i) {
        const ObjectInfo& object = objects[i];
        if (object.name != Game_ObjectName(static_cast<int32_t>(i)))
            fail("object " + std::to_string(i) + " is not named " + Game_ObjectName(static_cast<int32_t>(i)));
        if (!names.insert(object.name).second) fail("two objects are named " + object.name);
        std::set<std::pair<int32_t, int32_t>> events;
        for (const ObjectEventInfo& event : object.events) {
            if (!events.insert({event.type, event.subtype}).second)
                fail(object.name + " declares an event twice");
            const std::string expected =
                EventFunctionName(static_cast<int32_t>(i), event.type, event.subtype);
            // The range test comes first, so Game_CodeEntry is not asked for an index outside the
            // list.
            if (event.codeIndex < 0 || event.codeIndex >= kGameFunctionCount ||
                expected != Game_CodeEntry(event.codeIndex).name)
                fail(object.name + ": event (" + std::to_string(event.type) + ", " +
                     std::to_string(event.subtype) + ") is not bound to " + expected);
            if (event.codeIndex >= 0 && event.codeIndex < kGameFunctionCount &&
                Game_CodeEntry(event.codeIndex).event == nullptr)
                fail(expected + " has no function");
            if (!boundCode.insert(event.codeIndex).second)
                fail("code entry " + std::to_string(event.codeIndex) + " is bound to two events");
        }
    }
    // The other direction: finds entries with the object prefix that no event uses. Calling rfind
    // with position 0 tests only the start of the name.
    for (int32_t n = 0; n < kGameFunctionCount; ++n) {
        const bool objectEvent = std::string(Game_CodeEntry(n).name).rfind("kvl_Object_", 0) == 0;
        if (objectEvent && boundCode.count(n) == 0)
            fail(std::string(Game_CodeEntry(n).name) + " is bound to no declared event");
    }
}

void CheckSprites(GameDataCheck& check, const std::vector<GameSprite>& sprites,
                  const std::vector<ObjectInfo>& objects) {
    // An index outside the list counts as 0 frames, so an absent sprite and one that has only a
    // mask are reported alike.
    auto frames = [&](int32_t index) {
        return index >= 0 && index < static_cast<int32_t>(sprites.size())
                   ? static_cast<int32_t>(sprites[static_cast<size_t>(index)].frames.size())
                   : 0;
    };
    for (int32_t index :
         {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 28, 29})
        if (frames(index) < 1) check.problems.push_back("sprite " + std::to_string(index) + " is missing");
    if (frames(8) < 2) check.problems.push_back("sprite 8 has fewer than 2 frames");
    // The frame count also proves that index 29 exists before it is read.
    if (frames(29) >= 1 && (sprites[29].width > 1920 || sprites[29].height > 1080))
        check.problems.push_back("the ending picture 29 is larger than 1920 x 1080");
    for (int32_t button : {int32_t{SPR_BUTTON_RESTART}, int32_t{SPR_BUTTON_RESTART} + 2})
        if (frames(button) < 2) check.problems.push_back("the restart and sound buttons need frames 0 and 1");
    // Subtype 7 of EVENT_OTHER is the end of an animation, so an object that handles it needs a
    // sprite with at least two frames. Having no sprite at all fails too.
    for (const ObjectInfo& object : objects)
        for (const ObjectEventInfo& event : object.events)
            if (event.type == EVENT_OTHER && event.subtype == 7 &&
                (object.sprite == 0xFFFFFFFFu || frames(static_cast<int32_t>(object.sprite)) < 2))
                check.problems.push_back(object.name +
                                         " ends its animation on a sprite of fewer than 2 frames");
}

void CheckSounds(GameDataCheck& check, const std::vector<GameSound>& sounds, uint32_t optionBits) {
    if (sounds.size() != static_cast<size_t>(kGameSoundCount))
        check.problems.push_back("sounds 0-11 are not all there");
    for (size_t i = 0; i < sounds.size(); ++i)
        if (!GameData_IsPcmWav(sounds[i].wav))
            check.problems.push_back("sound " + std::to_string(i) + " is not a PCM WAV image");
    if ((optionBits & OPTION_AUDIO) == 0) check.problems.push_back("the options do not switch audio on");
}

void CheckRoom(GameDataCheck& check, const RoomInfo& room, bool withStore) {
    // An object that was not placed reads as 0 from the map, so both a missing and a duplicate
    // object fail the tests for exactly one.
    std::map<int32_t, int32_t> count;
    for (const RoomInstanceInfo& instance : room.instances) {
        ++count[instance.objectIndex];
        if (instance.objectIndex == OBJ_ZONE && (instance.x != 960 || instance.y != 540))
            check.problems.push_back("the zone is not placed at (960, 540)");
    }
    for (int32_t object : {int32_t{OBJ_ZONE}, int32_t{OBJ_LEVEL}, int32_t{OBJ_NAME},
                           int32_t{OBJ_MENU_RESTART}, int32_t{OBJ_MENU_PLAY}, int32_t{OBJ_MENU_SOUND},
                           int32_t{OBJ_MENU_FULLSCREEN}, int32_t{OBJ_MENU_EXIT}})
        if (count[object] != 1)
            check.problems.push_back(std::string("the room does not hold exactly one ") +
                                     Game_ObjectName(object));
    if (count[OBJ_STORE_CONTROLLER] != (withStore ? 1 : 0))
        check.problems.push_back(withStore ? "the room does not hold exactly one Obj_EpicGames_Controller"
                                           : "the room holds the store's controller without the store");
    // These sizes are written out here and not taken from the builder's constants, so a change of
    // room size has to be made in both places.
    if (room.width != 1920 || room.height != 1080 || room.speed != 60)
        check.problems.push_back("the room is not 1920 x 1080 at speed 60");
    if (room.views.empty() || !room.views[0].visible || room.views[0].wview != 1920 ||
        room.views[0].hview != 1080 || room.views[0].wport != 1920 || room.views[0].hport != 1080)
        check.problems.push_back("view 0 is not a visible 1920 x 1080 camera and port");
}

} // namespace

bool GameData_IsPcmWav(const std::vector<uint8_t>& bytes) {
    // In little-endian order the two tags read "RIFF" and "WAVE". The 12 bytes hold both tags and
    // the size between them, which is not compared with the real length.
    if (bytes.size() < 12 || Word(bytes, 0) != 0x46464952u || Word(bytes, 8) != 0x45564157u) return false;
    bool format = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t tag = Word(bytes, at), size = Word(bytes, at + 4);
        if (at + 8 + size > bytes.size()) return false;
        if (tag == 0x20746D66u) { // "fmt "
            // The last field read below ends at offset at + 24, which is the 8-byte chunk header
            // plus these 16 bytes. A shorter chunk would be read past its end.
            if (size < 16) return false;
            const uint16_t tagValue = Half(bytes, at + 8), channels = Half(bytes, at + 10),
                           bits = Half(bytes, at + 22);
            format = tagValue == 1 && (channels == 1 || channels == 2) && (bits == 8 || bits == 16);
            if (!format) return false;
        } else if (tag == 0x61746164u) { // "data"
            // Still false when no format chunk came before. Nothing after the data chunk is looked
            // at.
            return format;
        }
        // Chunks start at even offsets, so a padding byte follows an odd size: size 5 advances by
        // 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return false;
}

void GameData_Check(GameDataCheck& check, const std::vector<ObjectInfo>& objects,
                    const std::vector<GameSprite>& sprites, const std::vector<GameSound>& sounds,
                    uint32_t optionBits, const RoomInfo& room, bool withStore) {
    CheckObjects(check, objects);
    CheckSprites(check, sprites, objects);
    CheckSounds(check, sounds, optionBits);
    CheckRoom(check, room, withStore);
}
