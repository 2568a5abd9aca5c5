// The sequence and curve records of the game data file: a writer-made file read back field by field,
// the preparation that binds event functions, and bad records that stop the load.
#include "base/data/data_chunks.h"
#include "builtins/types/type_builtins.h"
#include "datawin/image.h"
#include "datawin/room_chunk.h"
#include "datawin/sequence_chunks.h"
#include "datawin/sprite_chunk.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_data.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sprite/sprite.h"
#include "sprite/sprite_hooks.h"
#include "sprite/sprite_load.h"
#include "sprite/sprite_table.h"
#include "support/heap_countdown.h"
#include "support/sequence_world.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace {

// Record words are unsigned integers, so a float travels as its bit pattern: 1.5f becomes
// 0x3FC00000. A plain conversion would drop the fraction and store 1.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Frame and length go into the record as given. Snapping to the sequence's end and clearing of
// lengths are left to the reader, which is what the tests check.
SequenceKeyframeInfo Frame(float frame, float length, std::vector<SequenceKeyInfo> channels,
                           uint32_t stretch = 0) {
    SequenceKeyframeInfo keyframe;
    keyframe.frame = frame;
    keyframe.length = length;
    keyframe.stretch = stretch;
    keyframe.channels = std::move(channels);
    return keyframe;
}

// The meaning of the words depends on the track's type: a graphic key has one word for its sprite,
// a real key has its value's bits first. Text is kept apart from the words.
SequenceKeyInfo Words(int32_t channel, std::vector<uint32_t> words, std::string text = "") {
    SequenceKeyInfo key;
    key.channel = channel;
    key.words = std::move(words);
    key.text = std::move(text);
    return key;
}

SequenceTrackInfo Track(const char* typeName, const char* name,
                        std::vector<SequenceKeyframeInfo> keyframes = {}) {
    SequenceTrackInfo track;
    track.typeName = typeName;
    track.name = name;
    track.keyframes = std::move(keyframes);
    return track;
}

// Makes a curve with a single channel named "x". Curves that belong to a track or a key are given
// an empty name by the tests.
AnimCurveInfo Curve(const char* name, std::vector<CurvePointInfo> points) {
    AnimCurveInfo curve;
    curve.name = name;
    CurveChannelInfo channel;
    channel.name = "x";
    channel.points = std::move(points);
    curve.channels.push_back(channel);
    return curve;
}

// Tests describe a file with the writer's info structures, pass the bytes to Load, then look at
// the tables the readers filled. The image stays in the fixture after the load because it holds
// the fault text.
class SequenceChunks : public seqtest::SequenceWorld {
  protected:
    // The hook and the layout flag must be set before a load: sprite records reach the sequence
    // reader through the hook, and the readers depend on the flag for the layout.
    void SetUp() override {
        seqtest::SequenceWorld::SetUp();
        g_SpriteKindHooks.sequenceRead = Sequence_ReadSpriteRecord;
        g_LoadedGame.newerLayout = true;
    }
    // Everything set or loaded here is global, so it is put back for the next test. The base class
    // is torn down last, after the rooms, sprites and functions of this fixture are gone.
    void TearDown() override {
        Room_FreeResources();
        Room_SetSequenceListHook(nullptr);
        Sprite_Free();
        g_SpriteKindHooks.sequenceRead = nullptr;
        g_LoadedGame = LoadedGame{};
        Function_FreeTable();
        seqtest::SequenceWorld::TearDown();
    }

    // Walks the file's chunks through the readers; false when a reader recorded a fault.
    bool Load(std::vector<uint8_t> bytes) {
        m_image = DataWin_ToImage(bytes);
        // Chunks are read in the order they have in the file, so the order of the writer's calls
        // decides which tables are filled first. Chunks with other tags are passed over.
        Chunk_Walk(*m_image, [](uint32_t tag, uint32_t, CDataReader& body) {
            if (tag == ChunkTag("ACRV")) AnimCurve_LoadChunk(body);
            if (tag == ChunkTag("SEQN")) Sequence_LoadChunk(body);
            if (tag == ChunkTag("SPRT")) Sprite_Load(body);
            if (tag == ChunkTag("ROOM")) Room_Load(body);
        });
        return !m_image->Failed();
    }

    // A load without a fault has a null text, which becomes an empty string so that it can be
    // searched and printed.
    std::string Fault() const { return m_image->Fault() != nullptr ? m_image->Fault() : ""; }

    std::unique_ptr<CDataImage> m_image;
};

// The links between tracks are written as track ids, which are handed out during the load. The
// caller therefore passes the id the first track will get, and no other track may be made before
// the load.
SequenceInfo MainSequence(int32_t firstTrackId) {
    SequenceInfo main;
    main.name = "seq_main";
    main.loopMode = 1;
    main.playbackSpeed = 24;
    main.playbackSpeedType = 1;
    main.length = 60;
    main.xorigin = 3;
    main.yorigin = -4;
    main.volume = 0.5f;
    SequenceKeyInfo message;
    message.events = {"hello", "world"};
    // The later frame comes first and the second has a length of 7, so the reader has to sort the
    // events and clear their lengths.
    main.messageKeyframes = {Frame(59.9999f, 0, {message}), Frame(10, 7, {message})};

    SequenceTrackInfo graphic = Track("KVGraphicTrack", "first", {Frame(0, 5, {Words(0, {7})})});
    // Tags 1 and 2 with a value of 0 are what the test expects to see as a track that is neither
    // visible nor enabled. The entry with tag 9 must not disturb the read.
    graphic.tags = {{1, 0}, {2, 0}, {9, 0}};
    graphic.subType = 3;
    graphic.traits = 5;
    graphic.parameterFlag = 2;

    SequenceTrackInfo real = Track("KVRealTrack", "position");
    real.interpolation = 1;
    // Only the first resource is a curve. The second has another type name, and the track must
    // still end up with one owned curve.
    real.resources = {{"KVAnimCurve", Curve("", {{0, 1}, {1, 2}})}, {"KVOther", {}}};
    // The second word is the embedded flag: with 1 the key carries its own curve in the record,
    // while the key on channel 0 has 0 there and gets none.
    SequenceKeyInfo embedded = Words(1, {Bits(2.5f), 1, 0});
    embedded.curve = Curve("", {{0, 5}, {1, 6}, {0.5f, 4}});
    // The frame equals that of the first message event, to show that the snapping applied there is
    // not applied to track keys.
    real.keyframes = {Frame(59.9999f, 2, {Words(0, {Bits(1.5f), 0, 0}), embedded})};

    // The type name starts with "zz" where the others have "KV", and the track must load as a
    // group all the same.
    SequenceTrackInfo group = Track("zzGroupTrack", "group");
    // The bool word 256 has to read as false although it is not zero, and 1 as true. In the
    // caption, 2 does not turn on wrapping, and 0x0102 holds two alignments: 2 in the low byte and
    // 1 in the next.
    group.subTracks = {
        Track("KVBoolTrack", "flag", {Frame(1, 1, {Words(0, {256})}), Frame(2, 1, {Words(0, {1})})}),
        Track("KVTextTrack", "caption", {Frame(0, 1, {Words(0, {2, 0x0102, 5}, "hi")})})};

    SequenceTrackInfo linkedBack = Track("KVGraphicTrack", "linked back", {Frame(30, 1, {Words(0, {8})})});
    // Tag 0 links a track to another by id. The target is the first track, which exists by the
    // time this one is read, so the key at frame 30 goes into the target's store.
    linkedBack.tags = {{0, static_cast<uint32_t>(firstTrackId)}};
    SequenceTrackInfo linkedAhead = Track("KVGraphicTrack", "linked ahead", {Frame(31, 1, {Words(0, {9})})});
    // No track of this file reaches an id 1000 above the first, so the link finds no target and
    // the key stays in the track's own store.
    linkedAhead.tags = {{0, static_cast<uint32_t>(firstTrackId + 1000)}};

    main.tracks = {graphic,
                   real,
                   group,
                   Track("KVAudioTrack", "audio", {Frame(0, 1, {Words(0, {1, 2, 3})})}),
                   Track("KVColourTrack", "blend", {Frame(0, 1, {Words(0, {0xFF00FF00u, 0, 0xFFFFFFFFu})})}),
                   Track("KVStringTrack", "string", {Frame(0, 1, {Words(0, {}, "str")})}),
                   Track("KVSequenceTrack", "nested", {Frame(0, 1, {Words(0, {0})})}),
                   Track("KVSpriteFramesTrack", "frames", {Frame(0, 1, {Words(0, {4})})}),
                   Track("KVInstanceTrack", "instance", {Frame(0, 1, {Words(0, {9})})}),
                   Track("KVParticleTrack", "particles", {Frame(0, 1, {Words(0, {11})})}),
                   Track("KVClipMaskTrack", "clip"),
                   linkedBack,
                   linkedAhead};
    // Only "method" is a registered function. After preparation event_step must hold an object,
    // while event_create and event_destroy stay at -1.
    main.events = {{3, "method"}, {-1, "method"}, {0, ""}, {1, "no_such_function"}};
    SequenceKeyInfo found = Words(0, {}, "method");
    SequenceKeyInfo none = Words(0, {});
    // With a count of 0 the record has no event text, which is the shorter of the two record
    // sizes, and the loaded key keeps a null name.
    none.momentCount = 0;
    SequenceKeyInfo missing = Words(0, {}, "no_such_function");
    // Were 59.9998 snapped to the length, it would meet the moment at 60 and be refused as a
    // duplicate, leaving two moments and not three.
    main.momentKeyframes = {Frame(59.9998f, 3, {found}), Frame(60, 0, {none}), Frame(20, 0, {missing})};
    return main;
}

TEST_F(SequenceChunks, AWriterMadeFileReadsBackFieldByField) {
    Type_AddFunctions(); // "method", which the event entries and the moments name
    // Peek reads the next id without using it up, so the first track of the load receives this
    // very id.
    const int32_t firstTrackId = Track_Ids().Peek();
    CDataWinWriter w;
    DataWin_WriteAnimCurves(
        w, {Curve("curve_a", {{0, 0}, {1, 10}}), AnimCurveInfo{false, "", {}}, Curve("curve_b", {{0, 3}})});
    SequenceInfo absent;
    // A sequence marked as absent still takes its place in the table, as a sequence with default
    // values and no name.
    absent.present = false;
    DataWin_WriteSequences(w, {MainSequence(firstTrackId), absent});
    SpriteRecordInfo sprite;
    sprite.versioned = true;
    sprite.version = 2;
    SequenceInfo own;
    own.xorigin = 12;
    own.yorigin = 7;
    own.tracks = {Track("KVSpriteFramesTrack", "frames", {Frame(0, 1, {Words(0, {2})})})};
    // The sequence is captured by reference, so it has to stay alive until DataWin_WriteSprites
    // has run the callback.
    sprite.writeSequence = [&](CDataWinWriter& writer) { DataWin_WriteSequenceRecord(writer, own); };
    DataWin_WriteSprites(w, {sprite}, true);
    // The checks below follow pointers into the loaded tables, so a failed load ends the test here
    // and prints its fault.
    ASSERT_TRUE(Load(w.Finish())) << Fault();

    // Curves: in list order, an empty slot as an empty curve, the owned curve after them.
    ASSERT_EQ(AnimCurve_Count(), 4);
    CAnimCurve* curveA = AnimCurve_Get(0);
    EXPECT_STREQ(curveA->name, "curve_a");
    EXPECT_TRUE(curveA->loadedFromFile);
    ASSERT_EQ(curveA->channelCount, 1);
    EXPECT_STREQ(curveA->channels[0]->name, "x");
    // The points are (0, 0) and (1, 10), so halfway between them the curve gives 5.
    EXPECT_FLOAT_EQ(curveA->channels[0]->Evaluate(0.5f), 5);
    EXPECT_EQ(AnimCurve_Get(1)->channelCount, 0);
    EXPECT_EQ(AnimCurve_Get(1)->index, 1);
    EXPECT_EQ(AnimCurve_FindByName("curve_b"), 2);

    // The count includes the absent entry but not the sequence inside the sprite record.
    ASSERT_EQ(CSequenceManager::SequenceCount(), 2);
    CSequence* main = CSequenceManager::GetSequence(0);
    EXPECT_STREQ(main->name, "seq_main");
    EXPECT_EQ(main->loopMode, 1);
    EXPECT_EQ(main->playbackSpeed, 24);
    EXPECT_EQ(main->playbackSpeedType, 1);
    EXPECT_EQ(main->length, 60);
    EXPECT_EQ(main->xorigin, 3);
    EXPECT_EQ(main->yorigin, -4);
    EXPECT_EQ(main->volume, 0.5f);
    EXPECT_TRUE(main->loadedFromFile);
    CSequence* defaults = CSequenceManager::GetSequence(1);
    EXPECT_EQ(defaults->name, nullptr);
    EXPECT_EQ(defaults->playbackSpeed, 30);

    // Message events: snapped to the length from just below it, lengths 0.
    ASSERT_EQ(main->messageEventStore->count, 2);
    EXPECT_EQ(main->messageEventStore->keys[0]->position, 10);
    EXPECT_EQ(main->messageEventStore->keys[0]->length, 0);
    EXPECT_EQ(main->messageEventStore->keys[1]->position, 60);
    auto* message = static_cast<CMessageEventKey*>(main->messageEventStore->keys[1]->FirstKey());
    ASSERT_EQ(message->eventCount, 2);
    EXPECT_STREQ(message->events[1], "world");

    // Tracks: the list holds them in reverse file order; ids follow construction order.
    std::vector<CSequenceBaseTrack*> tracks;
    // Because the list is reversed, the track at place n of MainSequence's list, counted from 0,
    // is tracks[12 - n]. The indexes below rely on this.
    for (CSequenceBaseTrack* track = main->tracks.first; track != nullptr; track = track->next)
        tracks.push_back(track);
    ASSERT_EQ(tracks.size(), 13u);
    CSequenceBaseTrack* graphic = tracks[12];
    CSequenceBaseTrack* real = tracks[11];
    CSequenceBaseTrack* group = tracks[10];
    EXPECT_STREQ(graphic->name, "first");
    EXPECT_EQ(graphic->id, firstTrackId);
    EXPECT_EQ(real->id, firstTrackId + 1);
    EXPECT_EQ(group->id, firstTrackId + 2);
    EXPECT_EQ(graphic->subType, 3);
    EXPECT_EQ(graphic->traits, 5);
    EXPECT_TRUE(graphic->parameterFlag);
    EXPECT_FALSE(graphic->IsVisible());
    EXPECT_FALSE(graphic->IsEnabled());
    EXPECT_EQ(graphic->store->count, 2); // its own key and the key of the track linked back to it
    // The own key stands at frame 0 and the linked one at 30, so the key that came from the other
    // track is the second.
    EXPECT_EQ(static_cast<CGraphicTrackKey*>(graphic->store->keys[1]->FirstKey())->spriteIndex, 8);
    EXPECT_EQ(graphic->store->keys[0]->length, 5);
    EXPECT_EQ(tracks[1]->store->count, 0); // linked back: its own store stays empty
    EXPECT_EQ(tracks[0]->store->count, 1); // linked ahead: its own store
    EXPECT_EQ(tracks[1]->GetKeyframeStoreLinked(), graphic->store);

    auto* position = static_cast<CSequenceParameterTrack*>(real);
    EXPECT_EQ(position->interpolation, 1);
    ASSERT_EQ(position->ownedCurveCount, 1);
    // The curve chunk filled slots 0 to 2, so the curve owned by the track gets slot 3.
    EXPECT_EQ(position->ownedCurves[0]->index, 3);
    ASSERT_EQ(real->store->count, 1);
    EXPECT_EQ(real->store->keys[0]->position, 59.9999f); // track keys are not snapped
    EXPECT_EQ(real->store->keys[0]->length, 2);
    auto* plain = static_cast<CRealTrackKey*>(real->store->keys[0]->channels->Find(0)->value);
    auto* carried = static_cast<CRealTrackKey*>(real->store->keys[0]->channels->Find(1)->value);
    EXPECT_EQ(plain->value, 1.5f);
    EXPECT_EQ(plain->curve, nullptr);
    EXPECT_EQ(carried->value, 2.5f);
    EXPECT_EQ(carried->embeddedFlag, 1u);
    ASSERT_NE(carried->curve, nullptr);
    // A curve embedded in a key is not entered in the table, which is why it has no index and the
    // table's count stayed at 4.
    EXPECT_EQ(carried->curve->index, -1);
    EXPECT_EQ(carried->curve->channels[0]->pointCount, 3);

    // Child tracks are reversed as well: "flag" comes first in the file and last in the list.
    CSequenceBaseTrack* flag = group->subTracks.last;
    CSequenceBaseTrack* caption = group->subTracks.first;
    EXPECT_STREQ(flag->name, "flag");
    EXPECT_EQ(flag->parent, group);
    EXPECT_FALSE(static_cast<CBoolTrackKey*>(flag->store->keys[0]->FirstKey())->value);
    EXPECT_TRUE(static_cast<CBoolTrackKey*>(flag->store->keys[1]->FirstKey())->value);
    auto* text = static_cast<CTextTrackKey*>(caption->store->keys[0]->FirstKey());
    EXPECT_STREQ(text->text, "hi");
    EXPECT_FALSE(text->wrap);
    EXPECT_EQ(text->alignment & 0xFF, 2);
    EXPECT_EQ(text->alignment >> 8, 1);
    EXPECT_EQ(text->fontIndex, 5);

    auto* audio = static_cast<CAudioTrackKey*>(tracks[9]->store->keys[0]->FirstKey());
    EXPECT_EQ(audio->soundIndex, 1);
    EXPECT_EQ(audio->emitterIndex, 2);
    EXPECT_EQ(audio->playbackMode, 3);
    EXPECT_EQ(static_cast<CColorTrackKey*>(tracks[8]->store->keys[0]->FirstKey())->colour, 0xFF00FF00u);
    EXPECT_STREQ(static_cast<CStringTrackKey*>(tracks[7]->store->keys[0]->FirstKey())->value, "str");
    EXPECT_EQ(static_cast<CSequenceTrackKey*>(tracks[6]->store->keys[0]->FirstKey())->sequence, 0);
    EXPECT_EQ(static_cast<CSpriteFramesTrackKey*>(tracks[5]->store->keys[0]->FirstKey())->imageIndex, 4);
    EXPECT_EQ(static_cast<CInstanceTrackKey*>(tracks[4]->store->keys[0]->FirstKey())->objectIndex, 9);
    EXPECT_EQ(static_cast<CParticleTrackKey*>(tracks[3]->store->keys[0]->FirstKey())->particleSystemIndex,
              11);
    EXPECT_EQ(tracks[2]->type, TRACK_CLIPMASK);

    // Moments: 59.9998 stays, records of 8 and 12 bytes, texts kept until preparation.
    ASSERT_EQ(main->momentStore->count, 3);
    EXPECT_EQ(main->momentStore->keys[1]->position, 59.9998f);
    EXPECT_EQ(main->momentStore->keys[2]->position, 60);
    EXPECT_EQ(main->momentStore->keys[1]->length, 0);
    EXPECT_STREQ(static_cast<CMomentEventKey*>(main->momentStore->keys[1]->FirstKey())->eventName, "method");
    EXPECT_EQ(static_cast<CMomentEventKey*>(main->momentStore->keys[2]->FirstKey())->eventName, nullptr);

    // The sprite's sequence: outside the table, origin taken by the sprite.
    CSprite* withSequence = Sprite_Get(0);
    ASSERT_NE(withSequence, nullptr);
    ASSERT_NE(withSequence->sequence, nullptr);
    EXPECT_EQ(withSequence->xOrigin, 12);
    EXPECT_EQ(withSequence->yOrigin, 7);
    EXPECT_FALSE(CSequenceManager::ContainsSequence(static_cast<CSequence*>(withSequence->sequence)));

    // Preparation looks up the functions by the names kept in the keys and then drops those names,
    // found or not. The name checks above therefore have to come first.
    Sequence_PrepareAll();
    EXPECT_EQ(RValue_GetKind(main->FindVariable("event_step")), RVK_OBJECT);
    EXPECT_EQ(main->FindVariable("event_create")->val, -1);
    EXPECT_EQ(main->FindVariable("event_destroy")->val, -1);
    auto* foundKey = static_cast<CMomentEventKey*>(main->momentStore->keys[1]->FirstKey());
    // The moment with the unknown function lies at frame 20, so sorting has made it the first key.
    auto* missingKey = static_cast<CMomentEventKey*>(main->momentStore->keys[0]->FirstKey());
    EXPECT_EQ(RValue_GetKind(foundKey->FindVariable("event")), RVK_OBJECT);
    EXPECT_EQ(missingKey->FindVariable("event")->val, -1);
    EXPECT_EQ(foundKey->eventName, nullptr);
    EXPECT_EQ(missingKey->eventName, nullptr);
}

TEST_F(SequenceChunks, ASpritesSequenceOriginAtTheInt32EndsStaysInRange) {
    SpriteRecordInfo sprite;
    sprite.versioned = true;
    sprite.version = 2;
    SequenceInfo own;
    own.xorigin = INT32_MAX; // rounds up to 2^31 as a float
    own.yorigin = INT32_MIN;
    sprite.writeSequence = [&](CDataWinWriter& writer) { DataWin_WriteSequenceRecord(writer, own); };
    CDataWinWriter w;
    DataWin_WriteSprites(w, {sprite}, true);
    ASSERT_TRUE(Load(w.Finish())) << Fault();
    // As a float this origin is 2147483648, one more than an int32 can hold, and converting that
    // directly is undefined in C++. The expected value is the nearest one in range.
    EXPECT_EQ(Sprite_Get(0)->xOrigin, INT32_MAX);
    // The lower end is exactly -2^31, which a float represents without rounding.
    EXPECT_EQ(Sprite_Get(0)->yOrigin, INT32_MIN);
}

// Each request of a sprite's sequence read refused alone, answered with null: the load fails with its
// fault, or the sprite holds its whole sequence.
TEST_F(SequenceChunks, ASpritesSequenceRefusedMemoryFailsTheLoadOrIsWhole) {
    SpriteRecordInfo sprite;
    sprite.versioned = true;
    sprite.version = 2;
    SequenceInfo own;
    own.length = 10;
    SequenceKeyInfo message;
    message.events = {"hello", "world"};
    own.messageKeyframes = {Frame(2, 0, {message})};
    sprite.writeSequence = [&](CDataWinWriter& writer) { DataWin_WriteSequenceRecord(writer, own); };
    CDataWinWriter w;
    DataWin_WriteSprites(w, {sprite}, true);
    // The file is built once, before any request is refused, so that the refusals fall on the
    // reading alone.
    const std::vector<uint8_t> bytes = w.Finish();
    m_image = DataWin_ToImage(bytes);
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] {
            // The chunks are walked here and not through Load, because Load builds the image as
            // well and its requests would be counted with those of the reader.
            Chunk_Walk(*m_image, [](uint32_t tag, uint32_t, CDataReader& body) {
                if (tag == ChunkTag("SPRT")) Sprite_Load(body);
            });
        },
        [&](bool threw) {
            // Three outcomes are told apart. A run that threw is not examined further, a failed
            // load must name the lack of memory, and a load without a fault must hold the keyframe
            // with both texts.
            if (!threw && m_image->Failed()) {
                EXPECT_NE(Fault().find("no memory"), std::string::npos) << Fault();
            } else if (!threw) {
                ASSERT_NE(Sprite_Get(0), nullptr);
                auto* sequence = static_cast<CSequence*>(Sprite_Get(0)->sequence);
                ASSERT_NE(sequence, nullptr);
                ASSERT_EQ(sequence->messageEventStore->count, 1);
                auto* key = static_cast<CMessageEventKey*>(sequence->messageEventStore->keys[0]->FirstKey());
                ASSERT_NE(key, nullptr);
                ASSERT_EQ(key->eventCount, 2);
                EXPECT_STREQ(key->events[0], "hello");
                EXPECT_STREQ(key->events[1], "world");
            }
            // Each run needs an empty sprite table and a fresh image, since a recorded fault
            // belongs to the image and would be seen again by the next run.
            Sprite_Free();
            m_image = DataWin_ToImage(bytes);
        }));
}

// Curves that tracks own, read before the curve chunk, take the first slots of the curve table: each
// curve of the chunk keeps the slot it was given as its index, so that its name and its index find it.
TEST_F(SequenceChunks, CurvesReadAfterTracksOwningCurvesKeepTheirSlots) {
    SequenceInfo owner;
    SequenceTrackInfo real = Track("KVRealTrack", "position");
    real.resources = {{"KVAnimCurve", Curve("", {{0, 1}, {1, 2}})}};
    owner.tracks = {real};
    CDataWinWriter w;
    // The sequences are written before the curves, the reverse of the field by field test, so the
    // owned curve takes slot 0 and the chunk's curves follow at 1 and 2.
    DataWin_WriteSequences(w, {owner});
    DataWin_WriteAnimCurves(w, {Curve("curve_a", {{0, 0}}), Curve("curve_b", {{0, 1}})});
    ASSERT_TRUE(Load(w.Finish())) << Fault();
    ASSERT_EQ(AnimCurve_Count(), 3);
    for (const char* name : {"curve_a", "curve_b"}) {
        const int32_t index = AnimCurve_FindByName(name);
        ASSERT_NE(AnimCurve_Get(index), nullptr) << name;
        EXPECT_STREQ(AnimCurve_Get(index)->name, name);
        // An index counted from the start of the chunk would be 0 for "curve_a" and lead to the
        // track's own curve.
        EXPECT_EQ(AnimCurve_Get(index)->index, index);
    }
}

// Each request of the curve and sequence chunks refused alone, answered with null: the load fails with
// its fault, or every curve and sequence of the chunks is in its table.
TEST_F(SequenceChunks, ACurveOrSequenceTheTableCannotTakeFailsTheLoad) {
    CDataWinWriter w;
    DataWin_WriteAnimCurves(w, {Curve("a", {{0, 0}}), Curve("b", {{0, 1}}), Curve("c", {{1, 0}})});
    DataWin_WriteSequences(w, {SequenceInfo{}, SequenceInfo{}, SequenceInfo{}});
    const std::vector<uint8_t> bytes = w.Finish();
    m_image = DataWin_ToImage(bytes);
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] {
            Chunk_Walk(*m_image, [](uint32_t tag, uint32_t, CDataReader& body) {
                if (tag == ChunkTag("ACRV")) AnimCurve_LoadChunk(body);
                if (tag == ChunkTag("SEQN")) Sequence_LoadChunk(body);
            });
        },
        [&](bool threw) {
            // A load that neither threw nor failed must have taken all three of each kind. A
            // shorter table without a fault is what this test is meant to catch.
            if (!threw && !m_image->Failed()) {
                EXPECT_EQ(AnimCurve_Count(), 3);
                EXPECT_EQ(CSequenceManager::SequenceCount(), 3);
            }
            // The curve table is emptied between runs, so that the count of 3 comes from a single
            // run.
            AnimCurve_FreeAll();
            m_image = DataWin_ToImage(bytes);
        }));
}

TEST_F(SequenceChunks, ARoomsSequenceListBecomesItsSequenceLayer) {
    CLayerManager::Init();
    // The hook has to be in place before the load, since the room's sequence list is handed over
    // while rooms are read.
    Room_SetSequenceListHook(CSequenceManager::AddRoomSequenceElements);
    CDataWinWriter w;
    // The sequences come before the room in the file, so they are in their table when the room
    // refers to them.
    DataWin_WriteSequences(w, {SequenceInfo{}, SequenceInfo{}});
    RoomInfo room;
    room.name = "rm_sequences";
    room.version = 3;
    // Only sequences 0 and 1 exist. Index 5 is left out, which is why the layer ends with two
    // elements and not three.
    room.sequences = {1, 5, 0};
    DataWin_WriteRooms(w, {room}, 17);
    ASSERT_TRUE(Load(w.Finish())) << Fault();
    CLayer* layer = CLayerManager::GetLayerFromName(Room_Data(0), "Sequence");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->elementCount, 2);
}

TEST_F(SequenceChunks, KeysOfATrackLinkedToAnotherTypeStayInItsOwnStore) {
    const int32_t firstTrackId = Track_Ids().Peek();
    SequenceInfo sequence;
    SequenceTrackInfo linked = Track("KVGraphicTrack", "linked", {Frame(0, 1, {Words(0, {3})})});
    // The link leads to a real track while this track holds graphic keys. Accepting it would put
    // keys of one class into a store whose users cast to another.
    linked.tags = {{0, static_cast<uint32_t>(firstTrackId)}};
    sequence.tracks = {Track("KVRealTrack", "target"), linked};
    CDataWinWriter w;
    DataWin_WriteSequences(w, {sequence});
    ASSERT_TRUE(Load(w.Finish())) << Fault();
    const CSequence* read = CSequenceManager::GetSequence(0);
    // The list is in reverse file order, so last is the real track, left without keys, and first
    // is the linked one, which keeps its key.
    EXPECT_EQ(read->tracks.last->store->count, 0);
    EXPECT_EQ(read->tracks.first->store->count, 1);
}

// The disabled word of a keyframe record is not taken, a later record of a channel replaces the
// earlier one in the keyframe's map, and a second keyframe at the same frame is dropped with its keys.
TEST_F(SequenceChunks, AKeyframeRecordIsNotDisabledKeepsTheLastOfAChannelAndHoldsItsFrame) {
    // Channel 2 appears twice, so three records give a map of two keys, and channel 2 ends with
    // sprite 7 and not 5.
    SequenceKeyframeInfo keyframe = Frame(0, 1, {Words(2, {5}), Words(1, {6}), Words(2, {7})});
    keyframe.disabled = 1;
    SequenceInfo sequence;
    // The second keyframe differs in length and sprite, so the checks for length 1 and sprite 7
    // show that it was dropped and did not replace the first.
    sequence.tracks = {Track("KVGraphicTrack", "graphic", {keyframe, Frame(0, 4, {Words(2, {8})})})};
    CDataWinWriter w;
    DataWin_WriteSequences(w, {sequence});
    ASSERT_TRUE(Load(w.Finish())) << Fault();
    const CKeyFrameStore* store = CSequenceManager::GetSequence(0)->tracks.first->store;
    ASSERT_EQ(store->count, 1);
    const Keyframe* read = store->keys[0];
    EXPECT_EQ(read->length, 1);
    EXPECT_EQ(read->disabled, 0);
    EXPECT_EQ(read->channels->Count(), 2);
    const auto* second = read->channels->Find(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<const CGraphicTrackKey*>(second->value)->spriteIndex, 7);
}

// Raw chunks: a tag, then the words given.
std::vector<uint8_t> RawChunk(const char* tag, const std::vector<uint32_t>& words) {
    CDataWinWriter w;
    w.BeginChunk(tag);
    for (uint32_t word : words)
        w.U32(word);
    w.EndChunk();
    return w.Finish();
}

TEST_F(SequenceChunks, BadRecordsStopTheLoadNamingTheChunk) {
    // Offsets count from the start of the file: 8 bytes of FORM header and 8 of chunk header make
    // 16. After three leading words the first record is at chunkStart + 12, and with room for a
    // second offset at chunkStart + 16.
    const uint32_t chunkStart = 16; // FORM header, then the chunk's own header
    SequenceInfo unknownType;
    unknownType.tracks = {Track("KVNoSuchTrack", "x")};
    SequenceInfo noTypeName;
    noTypeName.tracks = {Track("", "x")};
    SequenceInfo twoMoments;
    SequenceKeyInfo moment = Words(0, {}, "a");
    // A moment may have no event or one, so 2 has to be refused.
    moment.momentCount = 2;
    twoMoments.momentKeyframes = {Frame(0, 0, {moment})};
    SequenceInfo deep;
    deep.tracks = {Track("KVGroupTrack", "0")};
    SequenceTrackInfo* inner = &deep.tracks[0];
    // Adds 300 levels below the outer group, well past the limit of 256. The pointer stays valid
    // because each step changes only the child list of the innermost track, not the vector that
    // holds it.
    for (int32_t depth = 1; depth <= 300; ++depth) {
        inner->subTracks = {Track("KVGroupTrack", "")};
        inner = &inner->subTracks[0];
    }
    const auto sequenceFile = [](const SequenceInfo& sequence) {
        CDataWinWriter w;
        DataWin_WriteSequences(w, {sequence});
        return w.Finish();
    };
    // The raw rows give counts larger than the chunk can hold, or offsets that leave it or leave
    // too little room for a record. An empty fault text matches any message, so for that row only
    // the chunk's tag is checked.
    const struct {
        std::vector<uint8_t> file;
        const char* tag;
        const char* fault;
    } rows[] = {
        {RawChunk("SEQN", {1, 1000}), "SEQN", "count"},
        {RawChunk("SEQN", {1, 1, 999999}), "SEQN", "outside the chunk"},
        {RawChunk("SEQN", {1, 1, chunkStart + 12, 0, 0}), "SEQN", "outside the chunk"},
        {RawChunk("SEQN", {1, 1, chunkStart + 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu}), "SEQN", "count"},
        {RawChunk("SEQN", {1, 1, chunkStart + 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}), "SEQN", "count"},
        {RawChunk("ACRV", {1, 1, chunkStart + 12, 0, 0, 0xFFFFFFFFu}), "ACRV", "count"},
        {RawChunk("ACRV", {1, 1, chunkStart + 12, 0, 0, 1, 0, 0, 16, 3}), "ACRV", "count"},
        {RawChunk("ACRV", {1, 2, chunkStart + 16}), "ACRV", ""},
        {sequenceFile(unknownType), "SEQN", "unknown type \"KVNoSuchTrack\""},
        {sequenceFile(noTypeName), "SEQN", "unknown type \"\""},
        {sequenceFile(twoMoments), "SEQN", "2 events"},
        {sequenceFile(deep), "SEQN", "nested more than 256 deep"},
    };
    // Each Load replaces the image, so the fault examined is that of the current row.
    for (const auto& row : rows) {
        EXPECT_FALSE(Load(row.file)) << row.tag << " " << row.fault;
        EXPECT_NE(Fault().find(row.tag), std::string::npos) << Fault();
        EXPECT_NE(Fault().find(row.fault), std::string::npos) << Fault();
        // A failed load may have added curves before it stopped, so the table is cleared before
        // the next row.
        AnimCurve_FreeAll();
    }
}

} // namespace
