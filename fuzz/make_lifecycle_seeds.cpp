// Writes the seed files of the lifecycle fuzz target (its input's form: fuzz/lifecycle_fuzz.cpp) into the
// folder given as the argument: games whose rooms change while a sequence's instance track has made a
// persistent instance (placed in the room, made by a call, in a persistent room, through game_restart,
// a save and load), and games that use every event, layer, element, track and step of the schedule.
#include "lifecycle_input.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace lifecycle;

using Code = std::vector<std::vector<uint8_t>>;

// The index returned is also the event's bit in the mask that Bytes writes, so each key of
// ObjectSpec::events has to be spelled exactly as in kEventKinds: an unknown name gives -1, which
// is no valid shift.
int32_t Kind(const char* name) {
    for (int32_t kind = 0; kind < kEventKindCount; ++kind)
        if (std::strcmp(kEventKinds[kind].name, name) == 0) return kind;
    return -1;
}

// An event whose Code is empty still counts as present: Bytes sets its mask bit and writes a code
// with no calls. An event left out of the map gets neither.
struct ObjectSpec {
    uint8_t flags = 0;
    uint8_t parent = 0; // written when flags has kObjectParent
    std::map<std::string, Code> events;
};

// The lists and bytes here are written just as they stand. The object number of each placed pair
// is an index into GameSpec::objects, so changing the order of the objects changes what the rooms
// place.
struct RoomSpec {
    uint8_t flags = 0;
    std::vector<std::pair<uint8_t, uint8_t>> placed; // object, place
    uint8_t sequences = 0, particleSystems = 0;
};

// The object is written only when tracks has kSequenceInstanceTrack, and methods only with
// kSequenceMethods; set without their flag they are silently dropped. The length goes out less
// one, the default 30 as 29, so it must be at least 1.
struct SequenceSpec {
    uint8_t tracks = 0, object = 0, methods = 0, length = 30;
};

// The first byte holds the number of objects less one in bits 0 to 2, the rooms less one in bits 3
// and 4, and the sequences from bit 5. A game therefore needs one to eight objects and one to four
// rooms, while sequences may be none. More would spill into the neighbouring field.
struct GameSpec {
    bool audio = false, window = false;
    std::vector<ObjectSpec> objects;
    std::vector<RoomSpec> rooms;
    std::vector<SequenceSpec> sequences;
    std::vector<uint8_t> particleSystems;
    // Both are written for every game, even when empty and even when no sequence has a moment or a
    // method, because the schedule starts right after them.
    Code moment, method;
    std::vector<std::vector<uint8_t>> schedule; // a step's bytes each
};

// Turns a game into the target's input by writing its parts in a fixed order: counts, objects,
// rooms, sequences, particle systems, the two shared codes, then the schedule. The parts carry no
// tags, so a field moved, added or dropped here shifts the meaning of all bytes after it.
std::vector<uint8_t> Bytes(const GameSpec& game) {
    Writer w;
    // For CarriedActor, with two objects, two rooms and one sequence, this is 1 | 1 << 3 | 1 << 5
    // = 0x29. EveryEvent, with three, three and two, gives 2 | 2 << 3 | 2 << 5 = 0x52 before its
    // audio flag.
    w.Byte(static_cast<int32_t>(game.objects.size() - 1) | static_cast<int32_t>(game.rooms.size() - 1) << 3 |
           static_cast<int32_t>(game.sequences.size()) << 5 | (game.audio ? kGameAudio : 0));
    w.Byte(static_cast<int32_t>(game.particleSystems.size()) | (game.window ? kGameWindow : 0));
    for (const ObjectSpec& object : game.objects) {
        w.Byte(object.flags);
        if (object.flags & kObjectParent) w.Byte(object.parent);
        uint32_t mask = 0;
        for (const auto& [name, code] : object.events)
            mask |= 1u << Kind(name.c_str());
        // The mask goes out low byte first in three bytes, so it can tell 24 kinds of event; a bit
        // above 23 would be lost here though its code would still be written below.
        w.Byte(static_cast<int32_t>(mask & 0xff)).Byte(static_cast<int32_t>(mask >> 8 & 0xff));
        w.Byte(static_cast<int32_t>(mask >> 16 & 0xff));
        // Codes follow in the order of kEventKinds, not in the map's alphabetical order, since
        // only the mask bits say which event each code belongs to. The lookup with at() cannot
        // miss, as the mask was built from the same keys.
        for (int32_t kind = 0; kind < kEventKindCount; ++kind)
            if (mask >> kind & 1) w.Code(object.events.at(kEventKinds[kind].name));
    }
    for (const RoomSpec& room : game.rooms) {
        w.Byte(room.flags).Byte(static_cast<int32_t>(room.placed.size()));
        for (const auto& [object, place] : room.placed)
            w.Byte(object).Byte(place);
        w.Byte(room.sequences).Byte(room.particleSystems);
    }
    for (const SequenceSpec& sequence : game.sequences) {
        w.Byte(sequence.tracks);
        if (sequence.tracks & kSequenceInstanceTrack) w.Byte(sequence.object);
        if (sequence.tracks & kSequenceMethods) w.Byte(sequence.methods);
        w.Byte(sequence.length - 1);
    }
    for (uint8_t system : game.particleSystems)
        w.Byte(system);
    w.Code(game.moment).Code(game.method);
    // The steps are already encoded, so they are appended as they are. No count precedes them: the
    // schedule is whatever is left to the end of the input.
    std::vector<uint8_t> bytes = w.Bytes();
    for (const std::vector<uint8_t>& step : game.schedule)
        bytes.insert(bytes.end(), step.begin(), step.end());
    return bytes;
}

// Makes one schedule entry out of a call by putting the kCall step, which also carries self, in
// front of the call's own bytes. The call is taken by value because it is changed.
std::vector<uint8_t> CallStep(int32_t self, std::vector<uint8_t> call) {
    call.insert(call.begin(), Step(kCall, self));
    return call;
}

// Two rooms; object 0 persistent with a sprite, made by sequence 0's instance track; room 0 places the
// sequence (and an instance of object 1); the schedule plays a frame, goes to the next room, asks for a
// collector pass (a headless game collects only when asked) and plays, comes back and goes again.
// Headless, as are the seeds other than the every-event-window ones.
GameSpec CarriedActor() {
    // The next five functions start from this game and change parts of it by index, so object 0
    // has to stay the actor, object 1 the placed one, and room 0 the room that holds the sequence.
    GameSpec game;
    ObjectSpec actor, other;
    actor.flags = kObjectPersistent | kObjectSprite;
    actor.events["Create"] = {CallBytes("alarm_set", {Argument(kSmall, 0), Argument(kSmall, 3)})};
    // Alarm 0 makes the same call as Create, so the alarm is set again each time it goes off and
    // the actor still has an event to run after it has been carried to another room.
    actor.events["Alarm 0"] = {CallBytes("alarm_set", {Argument(kSmall, 0), Argument(kSmall, 3)})};
    // Room End and Destroy have no calls; they are listed so that the actor has these events when
    // a room is left or the instance goes.
    actor.events["Room End"] = {};
    actor.events["Destroy"] = {};
    other.flags = kObjectSprite;
    game.objects = {actor, other};
    RoomSpec first, second;
    // Only object 1 is placed. The actor is in no room's list, so it can come only from the
    // sequence's instance track, whose object keeps its default of 0.
    first.placed = {{1, 0x33}};
    first.sequences = 1;
    game.rooms = {first, second};
    SequenceSpec sequence;
    sequence.tracks = kSequenceInstanceTrack | kSequenceGraphicTrack;
    game.sequences = {sequence};
    // Each collector pass sits between a room change and the frames after it, so that those frames
    // run on what is left once the old room's things can have been collected.
    game.schedule = {{Step(kFrames, 0)},    {Step(kRoomGotoNext)},      {Step(kCollect)}, {Step(kFrames, 7)},
                     {Step(kRoomGotoPrevious)}, {Step(kCollect)}, {Step(kFrames, 7)},
                     {Step(kRoomGotoNext)},     {Step(kCollect)}, {Step(kFrames, 7)}};
    return game;
}

// Only room 0 is persistent. The schedule leaves it and comes back, so the room entered again is
// the kept one, with the sequence that made the actor.
GameSpec CarriedActorPersistentRoom() {
    GameSpec game = CarriedActor();
    game.rooms[0].flags = kRoomPersistent;
    return game;
}

GameSpec CarriedActorThroughRestart() {
    GameSpec game = CarriedActor();
    // A frame comes first so that the track can make the actor before the restart. The later move
    // to room 1 then repeats the carrying with what the restarted game made.
    game.schedule = {{Step(kFrames, 0)}, {Step(kGameRestart)}, {Step(kCollect)}, {Step(kFrames, 2)},
                     {Step(kRoomGoto, 1)}, {Step(kCollect)}, {Step(kFrames, 2)}};
    return game;
}

GameSpec CarriedActorSavedAndLoaded() {
    GameSpec game = CarriedActor();
    // The save is made in room 0 with the actor alive and loaded from room 1, where the actor has
    // been carried. Both steps use the same number, so the load reads what the save wrote, and the
    // room is then left once more.
    game.schedule = {{Step(kFrames, 0)}, {Step(kGameSave, 0)}, {Step(kRoomGotoNext)}, {Step(kCollect)},
                     {Step(kFrames, 2)}, {Step(kGameLoad, 0)}, {Step(kCollect)}, {Step(kFrames, 2)},
                     {Step(kRoomGotoNext)}, {Step(kCollect)}, {Step(kFrames, 2)}};
    return game;
}

// The sequence is made by object 1's Create event, in a room that places nothing else; the room is then
// left from object 1's Step event.
GameSpec CarriedActorMadeByACall() {
    GameSpec game = CarriedActor();
    // Cleared so that the call in object 1's Create event is the only source of the sequence.
    game.rooms[0].sequences = 0;
    game.objects[1].events["Create"] = {CallBytes("layer_sequence_create", {Argument(kLayerName, 1), 0, 0,
                                                                            Argument(kSequence, 0)})};
    // Object 1 is not persistent, so this event runs only in the room that places it and stops
    // once the room is left. That is why the schedule has no room step of its own.
    game.objects[1].events["Step"] = {CallBytes("room_goto_next")};
    game.schedule = {{Step(kFrames, 1)}, {Step(kCollect)}, {Step(kFrames, 3)}, {Step(kCollect)}, {Step(kFrames, 3)}};
    return game;
}

// The sequence element made from the schedule, the instance made persistent by a call, then the room
// restarted.
GameSpec ActorMadePersistent() {
    GameSpec game = CarriedActor();
    // Without kObjectPersistent the actor starts as an ordinary instance, and only the
    // variable_instance_set calls in the schedule can make it outlast its room.
    game.objects[0].flags = kObjectSprite;
    game.rooms[0].sequences = 0;
    // The frame after the sequence is created gives its track time to make the instance. The two
    // calls then swap self and target, each instance setting the other, before the restart and the
    // move to room 1 test what is kept.
    game.schedule = {{Step(kSequenceCreate, 0)},
                     {Step(kFrames, 1)},
                     CallStep(0, CallBytes("variable_instance_set", {Argument(kInstance, 1), Argument(kText, 2),
                                                                     Argument(kSmall, 1)})),
                     CallStep(1, CallBytes("variable_instance_set", {Argument(kInstance, 0), Argument(kText, 2),
                                                                     Argument(kSmall, 1)})),
                     {Step(kRoomRestart)},
                     {Step(kCollect)},
                     {Step(kFrames, 2)},
                     {Step(kRoomGoto, 1)},
                     {Step(kCollect)},
                     {Step(kFrames, 1)}};
    return game;
}

// Every event of three objects (the last a child of the first), each making a call or two; rooms with
// every layer and element; sequences with every track, moment, message and method; particle systems;
// a schedule of every step.
GameSpec EveryEvent(bool audio, bool window) {
    // The audio and window arguments change only flags in the first two bytes, so the four seeds
    // made here share all their other bytes.
    GameSpec game;
    game.audio = audio;
    game.window = window;
    ObjectSpec a, b, child;
    a.flags = kObjectSprite | kObjectSolid;
    a.events["Create"] = {CallBytes("alarm_set", {Argument(kSmall, 0), Argument(kSmall, 2)}),
                          CallBytes("alarm_set", {Argument(kSmall, 1), Argument(kSmall, 5)})};
    // Destroy makes a new instance while another is going away, and object 1's own Destroy event
    // empties a layer, so removals and creations can nest.
    a.events["Destroy"] = {CallBytes("instance_create_depth", {0, 0, 0, Argument(kObject, 1)})};
    // The alarms set in Create lead into further events: Alarm 0 runs User 0 through event_user,
    // and Alarm 1 raises an async event, each inside the event that called it.
    a.events["Alarm 0"] = {CallBytes("event_user", {Argument(kSmall, 0)})};
    a.events["Alarm 1"] = {CallBytes("event_perform_async", {Argument(kHinted, 14), 0})};
    a.events["Begin Step"] = {CallBytes("instance_exists", {Argument(kInstance, 1)})};
    a.events["Step"] = {CallBytes("layer_sequence_headpos", {Argument(kElement, 0), Argument(kSmall, 3)}, true)};
    a.events["End Step"] = {CallBytes("part_particles_create", {Argument(kRecent, 0), 0x02, 0x02, Argument(kRecent, 1),
                                                                Argument(kSmall, 2)},
                                      true)};
    a.events["Draw"] = {CallBytes("draw_self"), CallBytes("draw_sprite", {0, 1, 0x02, 0x03})};
    a.events["Draw GUI"] = {CallBytes("draw_sprite", {0, 0, 0, 0})};
    a.events["Clean Up"] = {CallBytes("audio_stop_all")};
    a.events["Room Start"] = {CallBytes("part_system_create", {Argument(kParticles, 0)}),
                              CallBytes("part_type_create")};
    a.events["Room End"] = {CallBytes("part_system_destroy", {Argument(kRecent, 1)}, true)};
    a.events["Game Start"] = {CallBytes("ds_map_create")};
    a.events["Game End"] = {CallBytes("instance_destroy", {Argument(kInstance, 0), 1}, false, "ib")};
    a.events["Animation End"] = {CallBytes("instance_change", {Argument(kObject, 1), 1})};
    a.events["User 0"] = {CallBytes("audio_play_sound", {Argument(kSound, 0), 0, 0})};
    // With no arguments the call destroys the instance whose event is running, here and in
    // Collision 0, so the code that runs the event has to cope with self being gone afterwards.
    a.events["Outside Room"] = {CallBytes("instance_destroy")};
    a.events["Async HTTP"] = {CallBytes("layer_sprite_create", {Argument(kLayerName, 1), 0x04, 0x04, 0})};
    a.events["Async Dialog"] = {};
    a.events["Async Save-Load"] = {CallBytes("game_load", {Argument(kText, 0)})};
    a.events["Async System"] = {CallBytes("layer_destroy", {Argument(kLayerId, 2)})};
    a.events["Broadcast Message"] = {CallBytes("instance_deactivate_object", {Argument(kObject, 1)})};
    a.events["Pre-Create"] = {};
    a.events["Collision 0"] = {CallBytes("instance_destroy")};
    b.flags = kObjectPersistent;
    // The layer is created first because the tile map is then put on it by the same layer name.
    b.events["Create"] = {CallBytes("layer_create", {0x03, Argument(kLayerName, 4)}),
                          CallBytes("layer_tilemap_create", {Argument(kLayerName, 4), 0, 0, 0, 0x04, 0x04})};
    b.events["Step"] = {CallBytes("instance_activate_all")};
    b.events["Room Start"] = {CallBytes("layer_sequence_create", {Argument(kLayerName, 1), 0x04, 0x04, 0x01})};
    // As object 1 is persistent, it saves in the middle of a room change, and does so for each
    // room it is carried out of.
    b.events["Room End"] = {CallBytes("game_save", {Argument(kText, 1)})};
    b.events["Destroy"] = {CallBytes("layer_destroy_instances", {Argument(kLayerId, 0)})};
    // The child lists only Draw, which replaces the parent's; its other events come from object 0.
    // The parent number is written only because kObjectParent is set.
    child.flags = kObjectParent | kObjectInvisible;
    child.parent = 0;
    child.events["Draw"] = {CallBytes("layer_element_move", {Argument(kElement, 1), Argument(kLayerId, 1)})};
    game.objects = {a, b, child};
    RoomSpec first, second, third;
    first.flags = kRoomTiles | kRoomBackground | kRoomSprites | kRoomSecondInstanceLayer;
    first.placed = {{0, 0x22}, {1, 0x44}, {2, 0x66}, {0, 0x88}};
    first.sequences = 3;
    first.particleSystems = 1;
    second.flags = kRoomPersistent | kRoomSprites;
    second.placed = {{2, 0x11}, {1, 0xff}};
    second.sequences = 2;
    second.particleSystems = 3;
    third.flags = kRoomTiles;
    third.placed = {{0, 0x51}};
    game.rooms = {first, second, third};
    SequenceSpec everything, actor;
    // The instance track is left out here and given to the second sequence, whose object 1 is
    // persistent; so this game, too, has a track that makes an instance which outlives its room.
    everything.tracks = kSequenceAudioTrack | kSequenceParticleTrack | kSequenceGraphicTrack | kSequenceMoment |
                        kSequenceMessage | kSequenceLoop | kSequenceMethods;
    everything.methods = 0xff;
    everything.length = 20;
    actor.tracks = kSequenceInstanceTrack | kSequenceMoment;
    actor.object = 1;
    actor.length = 8;
    game.sequences = {everything, actor};
    game.particleSystems = {0x1a, 0x35};
    game.moment = {CallBytes("instance_create_layer", {0x02, 0x02, Argument(kLayerName, 0), Argument(kObject, 2)})};
    game.method = {CallBytes("layer_sequence_pause", {Argument(kElement, 2)})};
    // The save with number 1 comes early and the load with the same number only after several room
    // changes. The load, the room restart and the game restart follow each other without frames
    // between them, so they meet before the last frames run.
    game.schedule = {{Step(kFrames, 3)},
                     {Step(kGameSave, 1)},
                     {Step(kDestroy, 1)},
                     {Step(kDeactivateObject, 0)},
                     {Step(kFrames, 1)},
                     {Step(kRoomGotoNext)},
                     {Step(kInstanceCreate, 0)},
                     {Step(kSequenceCreate, 1)},
                     {Step(kFrames, 2)},
                     {Step(kDeactivateOne, 0)},
                     {Step(kActivateAll)},
                     CallStep(0, CallBytes("instance_copy", {1})),
                     {Step(kRoomGoto, 2)},
                     {Step(kCollect)},
                     {Step(kRoomGotoPrevious)},
                     {Step(kFrames, 2)},
                     {Step(kGameLoad, 1)},
                     {Step(kRoomRestart)},
                     {Step(kGameRestart)},
                     {Step(kFrames, 4)}};
    return game;
}

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, since fclose comes first in the expression. Its
    // result counts as well, because buffered bytes may fail to reach the disk only on closing.
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    const std::pair<const char*, GameSpec> seeds[] = {
        {"carried-actor", CarriedActor()},
        {"carried-actor-persistent-room", CarriedActorPersistentRoom()},
        {"carried-actor-restart", CarriedActorThroughRestart()},
        {"carried-actor-save-load", CarriedActorSavedAndLoaded()},
        {"carried-actor-made-by-a-call", CarriedActorMadeByACall()},
        {"actor-made-persistent", ActorMadePersistent()},
        {"every-event", EveryEvent(false, false)},
        {"every-event-audio", EveryEvent(true, false)},
        {"every-event-window", EveryEvent(false, true)},
        {"every-event-window-audio", EveryEvent(true, true)},
    };
    bool written = true;
    // Save stands before written so that it runs for each seed: one failure makes the exit code 1
    // but does not keep the later files from being written.
    for (const auto& [name, game] : seeds)
        written = Save(folder + "/" + name, Bytes(game)) && written;
    return written ? 0 : 1;
}
