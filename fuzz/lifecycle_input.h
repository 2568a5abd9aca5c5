// The input of the lifecycle fuzz target read into the game it describes (the form is given at the top
// of fuzz/lifecycle_fuzz.cpp), and the tables its bytes index: the event kinds, the built-ins a call may
// make with the kinds of their arguments, the values, and the steps of the schedule. The seed maker
// (fuzz/make_lifecycle_seeds.cpp) writes inputs with the same tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace lifecycle {

constexpr int32_t kMostObjects = 8, kMostRooms = 4, kMostSequences = 3, kMostParticleSystems = 3;
constexpr int32_t kMostPlaced = 7, kMostCallsInCode = 7, kMostSteps = 48, kMostFrames = 120;

// The events an object may have, by their bit in the object's event mask.
struct EventKind {
    const char* name;
    int32_t type, subtype;
};
inline constexpr EventKind kEventKinds[] = {
    {"Create", 0, 0},          {"Destroy", 1, 0},          {"Alarm 0", 2, 0},         {"Alarm 1", 2, 1},
    {"Begin Step", 3, 1},      {"Step", 3, 0},             {"End Step", 3, 2},        {"Draw", 8, 0},
    {"Draw GUI", 8, 64},       {"Clean Up", 12, 0},        {"Room Start", 7, 4},      {"Room End", 7, 5},
    {"Game Start", 7, 2},      {"Game End", 7, 3},         {"Animation End", 7, 7},   {"User 0", 7, 10},
    {"Outside Room", 7, 0},    {"Async HTTP", 7, 62},      {"Async Dialog", 7, 63},   {"Async Save-Load", 7, 72},
    {"Async System", 7, 75},   {"Broadcast Message", 7, 76}, {"Pre-Create", 14, 0},   {"Collision 0", 4, 0},
};
constexpr int32_t kEventKindCount = static_cast<int32_t>(std::size(kEventKinds));

// A built-in a call may make, and what each of its arguments is when the argument's byte leaves it to
// the call (see Hint): the letters of ArgumentKind, and x a coordinate, d a depth, b a boolean, T an event
// type, e an event number, M a new ds_map.
struct PoolCall {
    const char* name;
    const char* hints;
};
inline constexpr PoolCall kPool[] = {
    {"instance_create_depth", "xxdo"},
    {"instance_create_layer", "xxLo"},
    {"instance_destroy", ""},
    {"instance_destroy", "ib"},
    {"instance_change", "ob"},
    {"instance_copy", "b"},
    {"instance_deactivate_all", "b"},
    {"instance_deactivate_object", "o"},
    {"instance_activate_all", ""},
    {"instance_activate_object", "o"},
    {"instance_deactivate_layer", "L"},
    {"instance_activate_layer", "L"},
    {"variable_instance_set", "itn"},
    {"alarm_set", "nn"},
    {"event_perform", "Te"},
    {"event_perform_object", "oTe"},
    {"event_user", "n"},
    {"event_perform_async", "eM"},
    {"room_goto", "r"},
    {"room_goto_next", ""},
    {"room_goto_previous", ""},
    {"room_restart", ""},
    {"game_restart", ""},
    {"game_save", "t"},
    {"game_load", "t"},
    {"layer_create", "dL"},
    {"layer_destroy", "l"},
    {"layer_depth", "ld"},
    {"layer_set_visible", "lb"},
    {"layer_destroy_instances", "l"},
    {"layer_add_instance", "li"},
    {"layer_element_move", "El"},
    {"layer_sequence_create", "Lxxq"},
    {"layer_sequence_destroy", "E"},
    {"layer_sequence_pause", "E"},
    {"layer_sequence_play", "E"},
    {"layer_sequence_headpos", "En"},
    {"layer_sequence_headdir", "En"},
    {"layer_sequence_speedscale", "En"},
    {"layer_sequence_get_instance", "E"},
    {"layer_sprite_create", "Lxxs"},
    {"layer_sprite_destroy", "E"},
    {"layer_tilemap_create", "Lxxnnn"},
    {"layer_tilemap_destroy", "E"},
    {"layer_background_create", "ls"},
    {"part_system_create", "p"},
    {"part_system_create_layer", "Lbp"},
    {"part_system_destroy", "R"},
    {"part_type_create", ""},
    {"part_particles_create", "RxxRn"},
    {"part_emitter_create", "R"},
    {"part_emitter_burst", "RRRn"},
    {"part_system_clear", "R"},
    {"part_system_layer", "Rl"},
    {"sequence_create", ""},
    {"sequence_destroy", "R"},
    {"audio_play_sound", "anb"},
    {"audio_stop_all", ""},
    {"audio_stop_sound", "R"},
    {"ds_map_create", ""},
    {"draw_self", ""},
    {"draw_sprite", "snxx"},
    {"instance_exists", "i"},
    {"object_set_persistent", "ob"},
    {"gc_collect", ""},
};
constexpr int32_t kPoolSize = static_cast<int32_t>(std::size(kPool));
// A call's first byte: its pool entry in the low 7 bits (modulo the pool's size), errors muted in bit 7.
constexpr uint8_t kCallMuted = 0x80;

// An argument's byte: its kind in the high nibble, k in the low one.
enum ArgumentKind : uint8_t {
    kHinted = 0,     // the call's hint for the argument, with k
    kSmall = 1,      // n: k
    kSpecial = 2,    // N: kSpecialNumbers[k]
    kObject = 3,     // o: object k (modulo the objects)
    kRoom = 4,       // r: room k
    kSequence = 5,   // q: sequence asset k
    kSprite = 6,     // s: sprite k
    kSound = 7,      // a: sound k
    kParticles = 8,  // p: particle system asset k
    kInstance = 9,   // i: the id of the k-th live instance of the current room (noone when none)
    kRecent = 10,    // R: the k-th latest number a call answered (an id it made), 0 when none
    kLayerName = 11, // L: kLayerNames[k]
    kLayerId = 12,   // l: the id of the k-th layer of the current room (-1 when none)
    kElement = 13,   // E: the id of the k-th element of the current room's layers (-1 when none)
    kText = 14,      // t: kTexts[k]
    kArray = 15,     // A: an array of k modulo 4 zeros
};
constexpr uint8_t Argument(ArgumentKind kind, int32_t k) {
    return static_cast<uint8_t>(kind << 4 | (k & 15));
}

inline constexpr double kSpecialNumbers[16] = {-1,   -2,   -3,   -4,  -100, 0.5, 1e9, -1e9,
                                               std::numeric_limits<double>::quiet_NaN(),
                                               std::numeric_limits<double>::infinity(),
                                               100000, 2147483648.0, 1e-9, 64,  255, 10000001};
inline constexpr const char* kLayerNames[] = {"Instances", "Assets", "Tiles", "Background", "lc_layer"};
inline constexpr const char* kTexts[] = {"lc0", "lc1", "persistent", "visible", "depth", "layer",
                                         "image_speed", "x", "", "msg"};
inline constexpr int32_t kEventTypes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16};
inline constexpr int32_t kEventNumbers[16] = {0, 1, 2, 3, 4, 5, 7, 10, 58, 59, 62, 63, 64, 72, 75, 76};

// A step of the schedule: its operation in the low nibble, its argument in the high one.
enum StepOp : uint8_t {
    kFrames = 0,         // 1 + arg frames
    kRoomGoto = 1,       // room_goto(arg modulo the rooms), then a frame
    kRoomGotoNext = 2,   // room_goto_next(), then a frame
    kRoomGotoPrevious = 3,
    kRoomRestart = 4,    // room_restart(), then a frame
    kGameRestart = 5,    // game_restart(), then a frame
    kGameSave = 6,       // game_save("lc" + arg modulo 2)
    kGameLoad = 7,       // game_load("lc" + arg modulo 2), then a frame
    kDestroy = 8,        // instance_destroy() on the arg-th live instance
    kDeactivateObject = 9, // instance_deactivate_object(object arg)
    kActivateAll = 10,   // instance_activate_all()
    kCall = 11,          // a call (its bytes follow) with the arg-th live instance as self
    kDeactivateOne = 12, // instance_deactivate_object(the arg-th live instance)
    kSequenceCreate = 13, // layer_sequence_create("Assets", ..., sequence arg)
    kInstanceCreate = 14, // instance_create_layer(..., "Instances", object arg)
    kCollect = 15,       // gc_collect(): a collector pass at the next frame (headless, the only ones)
};
constexpr uint8_t Step(StepOp op, int32_t arg = 0) {
    return static_cast<uint8_t>((arg & 15) << 4 | op);
}

// Bits of the game's first byte past the counts, of its second byte, of an object's, a room's and a
// sequence's flags.
constexpr uint8_t kGameAudio = 0x80;
constexpr uint8_t kGameWindow = 0x04;
constexpr uint8_t kObjectPersistent = 1, kObjectInvisible = 2, kObjectSprite = 4, kObjectParent = 8,
                  kObjectSolid = 16;
constexpr uint8_t kRoomPersistent = 1, kRoomTiles = 2, kRoomBackground = 4, kRoomSprites = 8,
                  kRoomSecondInstanceLayer = 16;
constexpr uint8_t kSequenceInstanceTrack = 1, kSequenceAudioTrack = 2, kSequenceParticleTrack = 4,
                  kSequenceGraphicTrack = 8, kSequenceMoment = 16, kSequenceMessage = 32, kSequenceLoop = 64,
                  kSequenceMethods = 128;

// One call: the pool entry, errors muted or raised, the argument bytes.
struct Call {
    int32_t entry = 0;
    bool muted = false;
    std::vector<uint8_t> arguments;
};
using Calls = std::vector<Call>;

struct Object {
    uint8_t flags = 0;
    int32_t parent = -1;
    // By event kind: whether the object has the event, and its calls.
    bool has[kEventKindCount] = {};
    Calls code[kEventKindCount];
};

struct Placed {
    int32_t object = 0;
    int32_t x = 0, y = 0;
};

struct Room {
    uint8_t flags = 0;
    std::vector<Placed> placed;
    uint8_t sequences = 0, particleSystems = 0; // masks of the assets placed on its assets layer
};

struct Sequence {
    uint8_t tracks = 0;
    int32_t object = 0;    // of its instance track
    uint8_t methods = 0;   // mask of its event methods (create, destroy, clean up, step, begin, end, async, broadcast)
    int32_t length = 1;    // frames
};

struct ParticleSystem {
    bool burst = false;
    int32_t number = 0, life = 4;
};

struct Schedule {
    uint8_t step = 0;
    Call call; // of a kCall step
};

struct Game {
    int32_t objectCount = 1, roomCount = 1;
    bool audio = false, window = false;
    std::vector<Object> objects;
    std::vector<Room> rooms;
    std::vector<Sequence> sequences;
    std::vector<ParticleSystem> particleSystems;
    Calls moment, method; // the scripts a sequence's moment keys and event methods run
    std::vector<Schedule> schedule;
};

// The game an input describes; bytes past its end read as 0.
Game Read(const uint8_t* data, size_t size);

// Writes inputs byte by byte, for the seeds.
class Writer {
  public:
    Writer& Byte(int32_t value) {
        m_bytes.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    // A call of the named pool entry (its first, or the one with those hints) with its argument bytes.
    Writer& CallOf(const char* name, std::vector<uint8_t> arguments = {}, bool muted = false,
                   const char* hints = nullptr);
    // An event's or a script's code: a count, then the calls.
    Writer& Code(const std::vector<std::vector<uint8_t>>& calls);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

  private:
    std::vector<uint8_t> m_bytes;
};

// The bytes of one call of the named pool entry, for Writer::Code.
std::vector<uint8_t> CallBytes(const char* name, std::vector<uint8_t> arguments = {}, bool muted = false,
                               const char* hints = nullptr);

} // namespace lifecycle
