// Games as inputs: each input is a small game, made into a data file with the data file writer and run
// through the game tests' driver (headless, or in an offscreen window that its Draw events draw in; audio
// off or on the null device) from its
// start to its shut-down, on a schedule of frames, room changes, saves and loads, destroys and
// deactivations. Its objects' events and its scripts run calls of built-ins that make, destroy, carry,
// deactivate, change and move instances, layers and their elements, sequences, particle systems, sounds
// and maps, and change rooms and the game, with arguments from a pool of values that names what the game
// and its calls made. The integrity check of every record family runs at the start-up, at the end of
// every frame, after every step of the schedule and at the shut-down; a broken rule ends the run as a
// finding, as the sanitizers' reports do.
//
// The input (fuzz/lifecycle_input.h holds the tables), read a byte at a time, 0 past its end:
//   counts: bits 0-2 objects - 1, bits 3-4 rooms - 1, bits 5-6 sequences, bit 7 audio on the null device;
//   more: bits 0-1 particle systems, bit 2 a window (drawn, and its start-up takes a second), else headless;
//   each object: flags (bit 0 persistent, 1 invisible, 2 the sprite, 3 a parent, 4 solid), the parent's
//     byte when bit 3 is set (an earlier object: the byte modulo the object's index), then a 24-bit event
//     mask, 3 bytes low first (bits by kEventKinds: Create, Destroy, Alarm 0 and 1, Begin Step, Step, End
//     Step, Draw, Draw GUI, Clean Up, Room Start, Room End, Game Start, Game End, Animation End, User 0,
//     Outside Room, the async events HTTP, Dialog, Save-Load and System, Broadcast Message, Pre-Create,
//     Collision with object 0), then for each event in the mask its code;
//   each room: flags (bit 0 persistent, 1 a tile map layer, 2 a background layer, 3 two sprite elements,
//     4 every other placed instance on a second instance layer), the placed instances' count (modulo 8),
//     for each its object and its place (x by the low nibble, y by the high one), the mask of the
//     sequences and the mask of the particle systems its assets layer places;
//   each sequence: its tracks (bit 0 an instance track, 1 an audio track, 2 a particle track, 3 a
//     graphic track, 4 a moment that runs the moment script, 5 a broadcast message, 6 looping, 7 event
//     methods), the instance track's object when bit 0 is set, the event methods' mask when bit 7 is set
//     (create, destroy, clean up, step, begin step, end step, async system, broadcast message: each runs
//     the method script), then its length (1 + the byte modulo 60 frames);
//   each particle system: bit 0 a burst (else a stream), bits 1-3 the particles emitted, bits 4-7 their
//     life (4 frames a step);
//   the moment script's code and the event method script's code;
//   the schedule, up to the input's end (at most 48 steps, 120 frames): a byte each, the operation in
//     the low nibble and its argument in the high one (StepOp): frames; room_goto, room_goto_next,
//     room_goto_previous, room_restart and game_restart, each followed by a frame; game_save and
//     game_load (then a frame) of one of two files; instance_destroy on a live instance; the
//     deactivation of an object's instances or of one instance, and instance_activate_all; a call (its
//     bytes follow) with a live instance as self; a sequence element or an instance made; a collector
//     pass.
// A code is a count (the byte modulo 8) and that many calls. A call is its pool entry (kPool; the low 7
// bits modulo the pool's size, bit 7 set: errors muted for the call, else a script error it raises ends
// it) and a byte for each of the entry's arguments: the high nibble the kind of value (ArgumentKind: 0
// leaves it to the entry's hint for that argument), the low nibble which one (a number, an object, room,
// sequence, sprite, sound or particle system, a live instance, one of the last 16 numbers a call answered,
// a layer name, a layer or element of the current room, a text, an array). An input runs at most 4096
// calls; events that would run more run nothing.
//
// HC_LIFECYCLE_TRACE set: each call and step is printed as it runs, each step after the current room's
// instances.
#include "fuzz_builtins.h"
#include "fuzz_save_area.h"
#include "lifecycle_input.h"

#include "base/console/console.h"
#include "base/integrity/integrity_check.h"
#include "base/numbers/random.h"
#include "datawin/audio_chunks.h"
#include "datawin/background_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/object_chunk.h"
#include "datawin/particle_chunks.h"
#include "datawin/room_chunk.h"
#include "datawin/sequence_chunks.h"
#include "datawin/sprite_chunk.h"
#include "datawin/texture_chunks.h"
#include "datawin/texture_page_image.h"
#include "datawin/writer.h"
#include "game/game_driver.h"
#include "instance/instances/instance.h"
#include "instance/instances/run_pending.h"
#include "loader/game_link.h"
#include "loader/game_options.h"
#include "room/layers/layer.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runner/state/runner_state.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/code_error.h"
#include "storage/working_folder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace lifecycle;

constexpr int32_t kMostCalls = 4096;
constexpr int32_t kRoomWidth = 256, kRoomHeight = 192;
constexpr int32_t kFirstPlacedId = 100001;

// The code table: object o's event of kind k is entry o * kEventKindCount + k; then the two scripts.
constexpr int32_t kEventCodes = kMostObjects * kEventKindCount;
constexpr int32_t kMomentCode = kEventCodes, kMethodCode = kEventCodes + 1;
constexpr int32_t kCodeCount = kMethodCode + 1;

// The layers every room has, and those its flags add.
constexpr int32_t kInstancesLayer = 1, kAssetsLayer = 2, kTilesLayer = 3, kBackgroundLayer = 4,
                  kSecondInstancesLayer = 5;

// What the input being run describes, and what its calls have done.
struct Run {
    const Game* game = nullptr;
    int32_t callsLeft = 0;
    std::array<double, 16> recent = {};
    int32_t recentCount = 0;
    bool trace = false;
};
Run s_run;

// --- values ---

// The k-th live instance of the current room (counted round), or null.
CInstance* LiveInstance(int32_t k) {
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return nullptr;
    int32_t live = 0;
    for (CInstance* instance = room->active.head; instance != nullptr; instance = instance->roomNext)
        live += instance->IsLive() ? 1 : 0;
    if (live == 0) return nullptr;
    int32_t skip = k % live;
    for (CInstance* instance = room->active.head; instance != nullptr; instance = instance->roomNext)
        if (instance->IsLive() && skip-- == 0) return instance;
    return nullptr;
}

int32_t LayerId(int32_t k) {
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr || room->layers.count == 0) return -1;
    int32_t skip = k % room->layers.count;
    for (CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next)
        if (skip-- == 0) return layer->id;
    return -1;
}

int32_t ElementId(int32_t k) {
    CRoom* room = Run_GetCurrentRoom();
    if (room == nullptr) return -1;
    int32_t elements = 0;
    for (CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next)
        elements += layer->elementCount;
    if (elements <= 0) return -1;
    int32_t skip = k % elements;
    for (CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next)
        for (CLayerElement* element = layer->elementHead; element != nullptr; element = element->next)
            if (skip-- == 0) return element->id;
    return -1;
}

void Remember(double number) {
    s_run.recent[static_cast<size_t>(s_run.recentCount % 16)] = number;
    ++s_run.recentCount;
}

double Recent(int32_t k) {
    const int32_t held = std::min(s_run.recentCount, 16);
    if (held == 0) return 0;
    return s_run.recent[static_cast<size_t>((s_run.recentCount - 1 - k % held + 16) % 16)];
}

int32_t Modulo(int32_t k, size_t count) {
    return count == 0 ? k : k % static_cast<int32_t>(count);
}

// The kind of value a hint's letter names (kSmall for the letters of the hints alone).
int32_t KindOfHint(char hint) {
    constexpr std::pair<char, ArgumentKind> kLetters[] = {
        {'n', kSmall},     {'N', kSpecial},  {'o', kObject},    {'r', kRoom},     {'q', kSequence},
        {'s', kSprite},    {'a', kSound},    {'p', kParticles}, {'i', kInstance}, {'R', kRecent},
        {'L', kLayerName}, {'l', kLayerId},  {'E', kElement},   {'t', kText},     {'A', kArray}};
    for (const auto& [letter, kind] : kLetters)
        if (letter == hint) return kind;
    return kSmall;
}

// The value of an argument byte, its hint the entry's letter for it.
RValue Value(uint8_t byte, char hint) {
    const Game& game = *s_run.game;
    const int32_t k = byte & 15;
    int32_t kind = byte >> 4;
    if (kind == kHinted) {
        switch (hint) {
        case 'x':
            return FuzzNumber(k * 16);
        case 'd':
            return FuzzNumber(k * 20 - 150);
        case 'b':
            return FuzzNumber(k & 1);
        case 'T':
            return FuzzNumber(kEventTypes[k]);
        case 'e':
            return FuzzNumber(kEventNumbers[k]);
        case 'M':
            return FuzzNumber(FuzzCallNumber("ds_map_create", {}));
        default:
            kind = KindOfHint(hint);
        }
    }
    switch (kind) {
    case kSpecial:
        return FuzzNumber(kSpecialNumbers[k]);
    case kObject:
        return FuzzNumber(Modulo(k, game.objects.size()));
    case kRoom:
        return FuzzNumber(Modulo(k, game.rooms.size()));
    case kSequence:
        return FuzzNumber(Modulo(k, game.sequences.size()));
    case kSprite:
        return FuzzNumber(k % 2); // the sprite, or none such
    case kSound:
        return FuzzNumber(k % 2); // the sound, or none such
    case kParticles:
        return FuzzNumber(Modulo(k, game.particleSystems.size()));
    case kInstance: {
        const CInstance* instance = LiveInstance(k);
        return FuzzNumber(instance != nullptr ? instance->id : -4);
    }
    case kRecent:
        return FuzzNumber(Recent(k));
    case kLayerName:
        return FuzzText(kLayerNames[k % std::size(kLayerNames)]);
    case kLayerId:
        return FuzzNumber(LayerId(k));
    case kElement:
        return FuzzNumber(ElementId(k));
    case kText:
        return FuzzText(kTexts[k % std::size(kTexts)]);
    case kArray:
        return FuzzCall("array_create", {FuzzNumber(k % 4), FuzzNumber(0)});
    default:
        return FuzzNumber(k);
    }
}

// --- calls ---

// Calls the built-in with self and other; a script error it raises ends it. Numbers it answers are
// remembered for later arguments.
void Invoke(const char* name, std::vector<RValue> args, QXObjectBase* self, QXObjectBase* other, bool muted) {
    if (s_run.trace) {
        std::fprintf(stderr, "lifecycle: %s(", name);
        for (size_t i = 0; i < args.size(); ++i)
            if (RValue_GetKind(&args[i]) == RVK_NUMBER)
                std::fprintf(stderr, "%s%g", i == 0 ? "" : ", ", args[i].val);
            else
                std::fprintf(stderr, "%s\"%s\"", i == 0 ? "" : ", ", RValue_StringOrEmpty(&args[i]));
        std::fprintf(stderr, ")%s\n", muted ? " muted" : "");
    }
    RValue result{};
    result.kind = RVK_UNDEFINED;
    const char* calling = g_pCurrentBuiltinName;
    g_pCurrentBuiltinName = name;
    {
        std::optional<CodeErrorsMutedScope> mute;
        if (muted) mute.emplace();
        try {
            FuzzBuiltin(name)(&result, self, other, static_cast<int32_t>(args.size()), args.data());
        } catch (const QXKVLException&) {
            // A raised error ends the call.
        }
    }
    g_pCurrentBuiltinName = calling;
    if (RValue_GetKind(&result) == RVK_NUMBER) Remember(result.val);
    RValue_FreeAndSetUndefined(&result);
    for (RValue& arg : args)
        RValue_FreeAndSetUndefined(&arg);
}

void RunCall(const Call& call, QXObjectBase* self, QXObjectBase* other) {
    if (s_run.callsLeft <= 0) return;
    --s_run.callsLeft;
    const PoolCall& entry = kPool[call.entry];
    std::vector<RValue> args;
    for (size_t i = 0; i < call.arguments.size(); ++i)
        args.push_back(Value(call.arguments[i], entry.hints[i]));
    Invoke(entry.name, std::move(args), self, other, call.muted);
}

void RunCode(int32_t code, QXObjectBase* self, QXObjectBase* other) {
    if (s_run.game == nullptr) return;
    const Calls* calls = nullptr;
    if (code == kMomentCode)
        calls = &s_run.game->moment;
    else if (code == kMethodCode)
        calls = &s_run.game->method;
    else if (code / kEventKindCount < s_run.game->objectCount)
        calls = &s_run.game->objects[static_cast<size_t>(code / kEventKindCount)].code[code % kEventKindCount];
    if (calls == nullptr) return;
    for (const Call& call : *calls)
        RunCall(call, self, other);
}

template <int N> void EventBody(CInstance* self, CInstance* other) {
    RunCode(N, self, other);
}

template <int N> void ScriptBody(QXObjectBase* self, QXObjectBase* other, RValue*, int32_t, RValue**) {
    RunCode(N, self, other);
}

template <int... N> std::array<GameFunctionEntry, sizeof...(N)> EventEntries(std::integer_sequence<int, N...>) {
    return {GameFunctionEntry{"lc_event", {&EventBody<N>}, nullptr}...};
}

const GameFunctionEntry* CodeTable() {
    static const auto table = [] {
        std::array<GameFunctionEntry, kCodeCount> entries{};
        const auto events = EventEntries(std::make_integer_sequence<int, kEventCodes>());
        std::copy(events.begin(), events.end(), entries.begin());
        entries[kMomentCode] = {"kvl_Script_lc_moment", {nullptr}, nullptr};
        entries[kMomentCode].script = &ScriptBody<kMomentCode>;
        entries[kMethodCode] = {"kvl_Script_lc_method", {nullptr}, nullptr};
        entries[kMethodCode].script = &ScriptBody<kMethodCode>;
        return entries;
    }();
    return table.data();
}

bool FillLinkRecord(GameLinkRecord* record) {
    record->functionTable = CodeTable();
    record->functionCount = kCodeCount;
    record->globalVariableCount = 4;
    record->instanceVariableCount = 4;
    return true;
}

// --- the data file ---

SequenceKeyframeInfo Keyframe(float frame, float length, SequenceKeyInfo key) {
    SequenceKeyframeInfo keyframe;
    keyframe.frame = frame;
    keyframe.length = length;
    keyframe.channels = {std::move(key)};
    return keyframe;
}

SequenceTrackInfo Track(const char* typeName, float length, std::vector<uint32_t> words) {
    SequenceTrackInfo track;
    track.typeName = typeName;
    track.name = typeName + 2;
    SequenceKeyInfo key;
    key.words = std::move(words);
    track.keyframes = {Keyframe(0, length, key)};
    return track;
}

SequenceInfo SequenceOf(const Sequence& sequence, int32_t index) {
    SequenceInfo info;
    info.name = "seq_lc" + std::to_string(index);
    info.length = static_cast<float>(sequence.length);
    info.loopMode = (sequence.tracks & kSequenceLoop) ? 1 : 0;
    const auto length = static_cast<float>(sequence.length);
    if (sequence.tracks & kSequenceInstanceTrack)
        info.tracks.push_back(Track("KVInstanceTrack", length, {static_cast<uint32_t>(sequence.object)}));
    if (sequence.tracks & kSequenceAudioTrack) info.tracks.push_back(Track("KVAudioTrack", length, {0, 0xFFFFFFFFu, 0}));
    if (sequence.tracks & kSequenceParticleTrack) info.tracks.push_back(Track("KVParticleTrack", length, {0}));
    if (sequence.tracks & kSequenceGraphicTrack) info.tracks.push_back(Track("KVGraphicTrack", length, {0}));
    if (sequence.tracks & kSequenceMoment) {
        SequenceKeyInfo moment;
        moment.text = "lc_moment";
        info.momentKeyframes = {Keyframe(length / 2, 1, moment)};
    }
    if (sequence.tracks & kSequenceMessage) {
        SequenceKeyInfo message;
        message.events = {"msg"};
        info.messageKeyframes = {Keyframe(0, 1, message)};
    }
    for (int32_t method = 0; method < 8; ++method)
        if (sequence.methods >> method & 1) info.events.emplace_back(method, "lc_method");
    return info;
}

RoomAssetInfo Asset(const char* prefix, int32_t index, int32_t x, int32_t y) {
    RoomAssetInfo asset;
    asset.name = prefix + std::to_string(index);
    asset.index = index;
    asset.x = x;
    asset.y = y;
    return asset;
}

RoomInfo RoomOf(const Game& game, const Room& room, int32_t index, int32_t* nextId) {
    RoomInfo info;
    info.name = "rm_lc" + std::to_string(index);
    info.width = kRoomWidth;
    info.height = kRoomHeight;
    info.speed = 60;
    info.version = 2;
    info.persistent = (room.flags & kRoomPersistent) != 0;
    RoomLayerInfo instances, second, assets;
    instances.name = "Instances", instances.id = kInstancesLayer;
    second.name = "Instances2", second.id = kSecondInstancesLayer, second.depth = 10;
    for (size_t i = 0; i < room.placed.size(); ++i) {
        RoomInstanceInfo placed;
        placed.objectIndex = room.placed[i].object;
        placed.x = room.placed[i].x;
        placed.y = room.placed[i].y;
        placed.id = (*nextId)++;
        info.instances.push_back(placed);
        ((room.flags & kRoomSecondInstanceLayer) && i % 2 == 1 ? second : instances).instances.push_back(placed.id);
    }
    info.layers.push_back(instances);
    if (room.flags & kRoomSecondInstanceLayer) info.layers.push_back(second);
    assets.name = "Assets", assets.id = kAssetsLayer, assets.type = ROOM_LAYER_ASSETS, assets.depth = -100;
    if (room.flags & kRoomSprites)
        assets.sprites = {Asset("sprite_", 0, 40, 40), Asset("sprite_", 0, 80, 60)};
    for (size_t s = 0; s < game.sequences.size(); ++s)
        if (room.sequences >> s & 1)
            assets.sequences.push_back(Asset("sequence_", static_cast<int32_t>(s), 32 + 48 * static_cast<int32_t>(s), 96));
    for (size_t p = 0; p < game.particleSystems.size(); ++p)
        if (room.particleSystems >> p & 1)
            assets.particles.push_back(Asset("particles_", static_cast<int32_t>(p), 64 * static_cast<int32_t>(p), 128));
    info.layers.push_back(assets);
    if (room.flags & kRoomTiles) {
        RoomLayerInfo tiles;
        tiles.name = "Tiles", tiles.id = kTilesLayer, tiles.type = ROOM_LAYER_TILES, tiles.depth = 100;
        tiles.tileSet = 0;
        tiles.tilesWide = tiles.tilesHigh = 4;
        tiles.tiles.assign(16, 1);
        info.layers.push_back(tiles);
    }
    if (room.flags & kRoomBackground) {
        RoomLayerInfo background;
        background.name = "Background", background.id = kBackgroundLayer, background.type = ROOM_LAYER_BACKGROUND;
        background.depth = 200;
        background.background.sprite = 0;
        info.layers.push_back(background);
    }
    return info;
}

std::vector<uint8_t> Build(const Game& game) {
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.gameName = header.displayName = "Lifecycle";
    header.width = kRoomWidth;
    header.height = kRoomHeight;
    header.gameSpeed = 60;
    for (int32_t r = 0; r < game.roomCount; ++r)
        header.roomOrder.push_back(static_cast<uint32_t>(r));
    header.lastInstanceId = kFirstPlacedId + kMostRooms * kMostPlaced;
    DataWin_WriteGeneralHeader(w, header);
    if (game.audio) {
        OptionsInfo options;
        options.bits = OPTION_AUDIO;
        DataWin_WriteOptions(w, options);
        DataWin_WriteSounds(w, {{false, "snd_lc", 101, "lc.wav", 1.0f, 0, 0}});
        DataWin_WriteAudioGroups(w, {"audiogroup_default"});
    }

    // A 32 x 16 page: the sprite's two frames side by side, and the tile set's two tiles.
    const std::vector<uint32_t> entries = DataWin_WriteTexturePageEntries(
        w, {{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0}, {16, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0},
            {0, 0, 32, 16, 0, 0, 32, 16, 32, 16, 0}});
    SpriteRecordInfo sprite;
    sprite.name = "spr_lc";
    sprite.width = sprite.height = 16;
    sprite.bboxRight = sprite.bboxBottom = 15;
    sprite.versioned = true;
    sprite.frames = {entries[0], entries[1]};
    const std::vector<uint8_t> mask = DataWin_Mask(16, 16, [](int32_t, int32_t) { return true; });
    sprite.masks = {mask, mask};
    DataWin_WriteSprites(w, {sprite}, true);
    BackgroundInfo tiles;
    tiles.name = "ts_lc";
    tiles.pageEntry = entries[2];
    tiles.tileColumns = 2;
    tiles.tileCount = 2;
    tiles.frames = {0, 1};
    DataWin_WriteBackgrounds(w, {tiles});

    std::vector<ObjectInfo> objects;
    for (int32_t o = 0; o < game.objectCount; ++o) {
        const Object& object = game.objects[static_cast<size_t>(o)];
        ObjectInfo info;
        info.name = "obj_lc" + std::to_string(o);
        info.persistent = (object.flags & kObjectPersistent) != 0;
        info.visible = (object.flags & kObjectInvisible) == 0;
        info.solid = (object.flags & kObjectSolid) != 0;
        if (object.flags & kObjectSprite) info.sprite = 0;
        info.parent = object.parent;
        for (int32_t kind = 0; kind < kEventKindCount; ++kind)
            if (object.has[kind])
                info.events.push_back({kEventKinds[kind].type, kEventKinds[kind].subtype, o * kEventKindCount + kind});
        objects.push_back(info);
    }
    DataWin_WriteObjects(w, objects, header.bytecodeVersion);
    DataWin_WriteScripts(w, {{"lc_moment", kMomentCode}, {"lc_method", kMethodCode}});
    if (!game.sequences.empty()) {
        std::vector<SequenceInfo> sequences;
        for (size_t s = 0; s < game.sequences.size(); ++s)
            sequences.push_back(SequenceOf(game.sequences[s], static_cast<int32_t>(s)));
        DataWin_WriteSequences(w, sequences);
    }
    if (!game.particleSystems.empty()) {
        std::vector<ParticleEmitterInfo> emitters;
        std::vector<ParticleSystemInfo> systems;
        for (size_t p = 0; p < game.particleSystems.size(); ++p) {
            const ParticleSystem& system = game.particleSystems[p];
            ParticleEmitterInfo emitter;
            emitter.mode = system.burst ? 1 : 0;
            emitter.number = system.number;
            emitter.lifeMin = emitter.lifeMax = static_cast<float>(system.life);
            emitter.width = emitter.height = 8;
            emitter.speedMin = emitter.speedMax = 1;
            emitters.push_back(emitter);
            ParticleSystemInfo info;
            info.name = "ps_lc" + std::to_string(p);
            info.emitters = {static_cast<int32_t>(p)};
            systems.push_back(info);
        }
        DataWin_WriteParticleEmitters(w, emitters);
        DataWin_WriteParticleSystems(w, systems);
    }
    std::vector<RoomInfo> rooms;
    int32_t nextId = kFirstPlacedId;
    for (int32_t r = 0; r < game.roomCount; ++r)
        rooms.push_back(RoomOf(game, game.rooms[static_cast<size_t>(r)], r, &nextId));
    DataWin_WriteRooms(w, rooms, header.bytecodeVersion);
    std::vector<uint8_t> pixels(32 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const bool left = (i / 4) % 32 < 16;
        pixels[i] = left ? 200 : 40, pixels[i + 1] = 40, pixels[i + 2] = left ? 40 : 200, pixels[i + 3] = 255;
    }
    TexturePageInfo page;
    page.data = DataWin_EncodeQoiPage(32, 16, pixels.data());
    DataWin_WriteTexturePages(w, {page});
    if (game.audio) {
        // A tenth of a second of a quiet square wave.
        std::vector<uint8_t> samples(2205);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i / 50) % 2 ? 136 : 120;
        DataWin_WriteAudioData(w, {DataWin_MakeWav(1, 22050, 8, samples)});
    }
    return w.Finish();
}

// --- the schedule ---

class Lifecycle {
  public:
    void Initialise() {
        m_saves = FuzzSaveArea_Make("Lifecycle");
        m_file = (std::filesystem::current_path() / "data.win").string();
    }

    void RunInput(const uint8_t* data, size_t size) {
        const Game game = Read(data, size);
        const std::vector<uint8_t> bytes = Build(game);
        std::ofstream(m_file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        s_run = Run{};
        s_run.game = &game;
        s_run.callsLeft = kMostCalls;
        s_run.trace = std::getenv("HC_LIFECYCLE_TRACE") != nullptr;
        std::vector<std::string> options = {"-noerrors"};
        if (!game.window) options.push_back("-headless");
        m_driver.SetLinkRecord(FillLinkRecord);
        // The driver's start names the game file and its folder.
        g_RunnerSettings.gameFilePath = nullptr;
        g_WorkingFolder = nullptr;
        // An input runs the same way each time: the collector frees on this thread, its settings are
        // the process's first ones (-headless changes them, and no start puts them back), and what the
        // start-up draws from the random generator does not depend on the inputs before.
        GC_SetThreadSetting(false);
        GC_SetHeadless(false);
        GC_SetFrameWorkEnabled(true);
        Random_SetSeed(1);
        if (m_driver.Start(m_file, 1, options, game.audio ? DriverAudio::NullDevice : DriverAudio::Off)) {
            // Each of the collector's steps finishes its pass, whatever the clock says.
            GC_SetBudget(kGCLargestBudget);
            m_frames = 0;
            for (const Schedule& step : game.schedule) {
                if (!Runner_Running || m_frames >= kMostFrames) break;
                RunStep(game, step);
                // A step's calls end as an event phase does: the instance changes they recorded are applied.
                Run_ApplyPendingChanges();
                Integrity_Enforce("a step of the schedule");
            }
        }
        m_driver.Stop();
        s_run.game = nullptr;
        std::filesystem::remove_all(m_saves);
        std::filesystem::create_directories(m_saves);
    }

  private:
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count && Runner_Running && m_frames < kMostFrames; ++i, ++m_frames)
            m_driver.Frames(1);
    }

    // The arg-th live instance as self, or the global object when there is none.
    static QXObjectBase* Self(int32_t arg) {
        CInstance* instance = LiveInstance(arg);
        return instance != nullptr ? instance : GC_GetGlobalObject();
    }

    static void Do(const char* name, std::vector<RValue> args, int32_t selfArg = 0) {
        Invoke(name, std::move(args), Self(selfArg), nullptr, false);
    }

    // The current room and its instances (id, object, flags), for the trace.
    static void TraceRoom() {
        std::fprintf(stderr, "lifecycle: room %d:", Run_GetCurrentRoomIndex());
        if (CRoom* room = Run_GetCurrentRoom())
            for (CInstance* instance = room->active.head; instance != nullptr; instance = instance->roomNext)
                std::fprintf(stderr, " %d (object %d, flags 0x%x)", instance->id, instance->object_index,
                             instance->flags);
        std::fprintf(stderr, "\n");
    }

    void RunStep(const Game& game, const Schedule& step) {
        const int32_t arg = step.step >> 4;
        if (s_run.trace) {
            TraceRoom();
            std::fprintf(stderr, "lifecycle: step %d (%d)\n", step.step & 15, arg);
        }
        switch (step.step & 15) {
        case kFrames:
            Frames(arg + 1);
            return;
        case kRoomGoto:
            Do("room_goto", {FuzzNumber(arg % game.roomCount)});
            Frames(1);
            return;
        case kRoomGotoNext:
            Do("room_goto_next", {});
            Frames(1);
            return;
        case kRoomGotoPrevious:
            Do("room_goto_previous", {});
            Frames(1);
            return;
        case kRoomRestart:
            Do("room_restart", {});
            Frames(1);
            return;
        case kGameRestart:
            Do("game_restart", {});
            Frames(1);
            return;
        case kGameSave:
            Do("game_save", {FuzzText(kTexts[arg % 2])});
            return;
        case kGameLoad:
            Do("game_load", {FuzzText(kTexts[arg % 2])});
            Frames(1);
            return;
        case kDestroy:
            if (LiveInstance(arg) != nullptr) Do("instance_destroy", {}, arg);
            return;
        case kDeactivateObject:
            Do("instance_deactivate_object", {FuzzNumber(arg % game.objectCount)});
            return;
        case kActivateAll:
            Do("instance_activate_all", {});
            return;
        case kCall:
            if (s_run.callsLeft > 0) RunCall(step.call, Self(arg), nullptr);
            return;
        case kDeactivateOne:
            if (const CInstance* instance = LiveInstance(arg))
                Do("instance_deactivate_object", {FuzzNumber(instance->id)}, arg + 1);
            return;
        case kSequenceCreate:
            Do("layer_sequence_create", {FuzzText("Assets"), FuzzNumber(arg * 16), FuzzNumber(64),
                                         FuzzNumber(Modulo(arg, game.sequences.size()))});
            return;
        case kInstanceCreate:
            Do("instance_create_layer",
               {FuzzNumber(arg * 16), FuzzNumber(32), FuzzText("Instances"), FuzzNumber(arg % game.objectCount)});
            return;
        case kCollect:
            Do("gc_collect", {});
            return;
        }
    }

    GameDriver m_driver;
    std::filesystem::path m_saves;
    std::string m_file;
    int32_t m_frames = 0;
};

Lifecycle* s_lifecycle = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    s_lifecycle = new Lifecycle;
    s_lifecycle->Initialise();
    std::atexit([] { delete s_lifecycle; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    s_lifecycle->RunInput(data, size);
    return 0;
}
