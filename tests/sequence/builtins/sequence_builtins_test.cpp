// The sequence and animation-curve built-ins: the registry rows, value edits and their edge rows,
// creation and destruction, keyframes as ds maps, and the errors of misuse.
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "runner/functions/builtin_blocks.h"
#include "runtime/registries/code_function.h"
#include "sequence/builtins/sequence_builtins.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/sequence_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using seqtest::Value;
using testvalues::ErrorOf;
using testvalues::Held;
using testvalues::Real;

// The fixture for the sequence and curve built-ins. Tests call them by name through the function
// table, as a script would, and compare the answers with the native objects behind them.
class SequenceBuiltins : public seqtest::SequenceWorld {
  protected:
    // The table is emptied before Sequence_InitFunctions fills it, so a name resolves to this
    // layer's function and not to a row that an earlier registration left.
    void SetUp() override {
        seqtest::SequenceWorld::SetUp();
        Function_FreeTable();
        Sequence_InitFunctions();
    }
    // The keyframe tests get ds maps by id and never destroy them, so DS_FreeAll drops them here.
    // The base world goes last, the reverse of SetUp.
    void TearDown() override {
        DS_FreeAll();
        Function_FreeTable();
        seqtest::SequenceWorld::TearDown();
    }

    // Runs a built-in that is expected to raise and gives back the message, so that a test can
    // compare the whole text, or just compare it with "" when any error will do.
    static std::string Error(const char* name, std::vector<RValue> args) {
        return ErrorOf([&] { CallBuiltin(name, std::move(args)); });
    }

    // A track of the type with one keyframe at 2 (length 3) holding the key on channel 0.
    CSequenceBaseTrack* TrackWithKey(int32_t type, CTrackKeyBase* key) {
        CSequenceBaseTrack* track = Keep(Track_New(type));
        // The key is put into the channel map first and the map is then handed to the store, so
        // the keyframe is complete when it is added.
        KeyChannelMap* map = KeyChannelMap_New();
        EXPECT_TRUE(map->Insert(0, key));
        // The arguments come back as map entries in KeyframesReadAsMapsPerTrackType: 2 as "key", 3
        // as "length" and true as "stretch" 1.
        EXPECT_TRUE(track->store->AddKeyframe(2, 3, true, map));
        return track;
    }

    // The number under key in the map of id.
    static double MapNumber(int32_t id, const char* key) {
        // The id must name a live map, because the result of DS_GetMap is used directly. A test
        // that cannot be sure of that asserts it first.
        Held name = Held::Text(key);
        const DsPair* pair = DS_GetMap(id)->Find(name.get());
        // A missing entry gives -12345, which no row expects, so it fails the comparison instead
        // of passing for a genuine 0 or -1.
        return pair != nullptr ? pair->value.val : -12345;
    }
    static std::string MapText(int32_t id, const char* key) {
        Held name = Held::Text(key);
        const DsPair* pair = DS_GetMap(id)->Find(name.get());
        // The marker keeps a missing entry apart from one that is present with an empty text.
        return pair != nullptr ? RValue_StringOrEmpty(&pair->value) : "<none>";
    }
};

// The names and argument counts are the resource block's (its golden list checks them); here the bodies
// are this layer's, not the "not available yet" ones.
TEST_F(SequenceBuiltins, TheResourceFamilyGivesTheNamesTheirBodies) {
    // The rows SetUp registered are dropped, so the two calls below can only reach what the
    // resource block registers.
    Function_FreeTable();
    Runner_RegisterResourceBlock();
    // No sequence or curve is made in this test, so index 0 names nothing: the getter answers -1
    // and the existence check answers 0.
    EXPECT_EQ(CallBuiltinNumber("sequence_get_length", {Real(0)}), -1);
    EXPECT_EQ(CallBuiltinNumber("animcurve_exists", {Real(0)}), 0);
}

TEST_F(SequenceBuiltins, SettersStoreTheirEdgeValues) {
    Held made = CallBuiltin("sequence_create");
    ASSERT_EQ(RValue_GetKind(made.get()), RVK_OBJECT);
    auto* sequence = static_cast<CSequence*>(made.get()->obj);
    const double id = sequence->index;
    // A length is stored as a whole number not below zero: 12.7 becomes 12 and -3 becomes 0. A
    // frame rate keeps its fraction, 12.5, but -5 becomes 0. The loop mode is stored as given,
    // even 7.
    const struct {
        const char* setter;
        double value;
        const char* getter;
        double expected;
    } rows[] = {
        {"sequence_length", 12.7, "sequence_get_length", 12},
        {"sequence_length", 0, "sequence_get_length", 0},
        {"sequence_length", -3, "sequence_get_length", 0},
        {"sequence_fps", -5, "sequence_get_fps", 0},
        {"sequence_fps", 12.5, "sequence_get_fps", 12.5},
        {"sequence_loopmode", 7, "sequence_get_loopmode", 7},
    };
    // The rows share one sequence and run in order, so each setter overwrites what the row before
    // it left. The length 0 row follows 12 and thus shows that zero is stored and not ignored.
    for (const auto& row : rows) {
        CallBuiltin(row.setter, {Real(id), Real(row.value)});
        EXPECT_EQ(CallBuiltinNumber(row.getter, {Real(id)}), row.expected) << row.setter << " " << row.value;
    }
    // A sequence that was never named answers an empty text, not an error. Here the sequence is
    // passed as the object itself; the calls below pass its index and then its name.
    Held noName = CallBuiltin("sequence_get_name", {*made.get()});
    EXPECT_EQ(testvalues::TextOf(*noName.get()), "");
    Held name = Held::Text("intro");
    CallBuiltin("sequence_name", {Real(id), *name.get()});
    // Once named, the sequence can be looked up by that name, so the argument and the answer are
    // the same text.
    Held byName = CallBuiltin("sequence_get_name", {*name.get()});
    EXPECT_EQ(testvalues::TextOf(*byName.get()), "intro");
    // No sequence has the index id + 5. Both the getter and the setter answer -1 for it and raise
    // nothing.
    EXPECT_EQ(CallBuiltinNumber("sequence_get_fps", {Real(id + 5)}), -1);
    EXPECT_EQ(CallBuiltinNumber("sequence_length", {Real(id + 5), Real(3)}), -1);
}

TEST_F(SequenceBuiltins, DestroyAndExistsFollowTheTable) {
    Held made = CallBuiltin("sequence_create");
    auto* sequence = static_cast<CSequence*>(made.get()->obj);
    EXPECT_EQ(CallBuiltinNumber("sequence_exists", {*made.get()}), 1);
    EXPECT_EQ(CallBuiltinNumber("sequence_exists", {Real(sequence->index)}), 1);
    // Taken just before the destruction, so the check below measures a difference and does not
    // depend on how many sequences exist already.
    const int32_t count = CSequenceManager::SequenceCount();
    CallBuiltin("sequence_destroy", {*made.get()});
    // The second call meets a sequence that has already left the table and must do nothing: the
    // count falls by one, not two, and no error is raised.
    CallBuiltin("sequence_destroy", {*made.get()});
    EXPECT_EQ(CSequenceManager::SequenceCount(), count - 1);
    // The object is still held by made, yet the answer is 0: existence means being in the table,
    // not being alive in memory.
    EXPECT_EQ(CallBuiltinNumber("sequence_exists", {*made.get()}), 0);
    Held text = Held::Text("abc");
    // A text is not answered with 0 as an unknown sequence would be; it raises. The wording is
    // left open here.
    EXPECT_NE(Error("sequence_exists", {*text.get()}), "");

    CSequence* fromFile = CSequenceManager::NewSequence();
    // This flag is what makes sequence_destroy refuse. It is set by hand because no file is loaded
    // in the test.
    fromFile->loadedFromFile = 1;
    EXPECT_EQ(Error("sequence_destroy", {Real(fromFile->index)}),
              "sequence_destroy() - can't delete a sequence created in the IDE");
    // The refusal has to come before any removal, so the sequence must still be in the table after
    // the error.
    EXPECT_TRUE(CSequenceManager::ContainsSequence(fromFile));
    CAnimCurve* curve = AnimCurve_Create();
    curve->loadedFromFile = 1;
    EXPECT_EQ(Error("animcurve_destroy", {Real(curve->index)}),
              "animcurve_destroy() - can't delete a curve created in the IDE");
    // A curve made by the built-in does not carry the flag, so the same destroy call now takes
    // effect.
    Held madeCurve = CallBuiltin("animcurve_create");
    EXPECT_EQ(CallBuiltinNumber("animcurve_exists", {*madeCurve.get()}), 1);
    CallBuiltin("animcurve_destroy", {*madeCurve.get()});
    EXPECT_EQ(CallBuiltinNumber("animcurve_exists", {*madeCurve.get()}), 0);
}

TEST_F(SequenceBuiltins, KeyframesReadAsMapsPerTrackType) {
    auto* graphicKey = static_cast<CGraphicTrackKey*>(Key_New(TRACK_GRAPHIC));
    graphicKey->spriteIndex = 6;
    CSequenceBaseTrack* graphic = TrackWithKey(TRACK_GRAPHIC, graphicKey);
    // The answer is the id of a ds map, returned as a number. This track is passed by its numeric
    // id and the text track below as an object, so both forms are covered.
    const int32_t graphicMap =
        static_cast<int32_t>(CallBuiltinNumber("sequence_track_get_keyframe", {Real(graphic->id), Real(0)}));
    EXPECT_EQ(MapNumber(graphicMap, "key"), 2);
    EXPECT_EQ(MapNumber(graphicMap, "length"), 3);
    EXPECT_EQ(MapNumber(graphicMap, "stretch"), 1);
    EXPECT_EQ(MapNumber(graphicMap, "disabled"), 0);
    EXPECT_EQ(MapNumber(graphicMap, "sprite_index"), 6);

    auto* textKey = static_cast<CTextTrackKey*>(Key_New(TRACK_TEXT));
    textKey->text = Sequence_CopyText("hello");
    // One number packs both alignments: the low byte is the horizontal one and the next byte the
    // vertical one, so 0x0102 reads as alignmentH 2 and alignmentV 1.
    textKey->alignment = 0x0102;
    CSequenceBaseTrack* text = TrackWithKey(TRACK_TEXT, textKey);
    Held textTrack(Value(text));
    const int32_t textMap =
        static_cast<int32_t>(CallBuiltinNumber("sequence_track_get_keyframe", {*textTrack.get(), Real(0)}));
    EXPECT_EQ(MapText(textMap, "text"), "hello");
    EXPECT_EQ(MapNumber(textMap, "alignmentH"), 2);
    EXPECT_EQ(MapNumber(textMap, "alignmentV"), 1);
    // The test never sets a font on the key, so the map reports -1 for it.
    EXPECT_EQ(MapNumber(textMap, "font_index"), -1);

    CAnimCurve* curve = AnimCurve_Create();
    auto* realKey = static_cast<CRealTrackKey*>(Key_New(TRACK_REAL));
    // 0.5 is exact both as a float and as a double, so the map's number can be compared without a
    // tolerance.
    realKey->value = 0.5f;
    realKey->curveIndex = curve->index;
    const int32_t realMap = static_cast<int32_t>(CallBuiltinNumber(
        "sequence_track_get_keyframe", {Real(TrackWithKey(TRACK_REAL, realKey)->id), Real(0)}));
    EXPECT_EQ(MapNumber(realMap, "value"), 0.5);
    EXPECT_EQ(MapNumber(realMap, "curve_index"), curve->index);

    // Sprite frame keys have no map form, so this track serves as a refused row although it does
    // hold a keyframe.
    CSequenceBaseTrack* frames = TrackWithKey(TRACK_SPRITE_FRAMES, Key_New(TRACK_SPRITE_FRAMES));
    CSequenceBaseTrack* empty = Keep(Track_New(TRACK_BOOL));
    EXPECT_TRUE(empty->store->AddKeyframe(0, 1, false, KeyChannelMap_New())); // a keyframe without keys
    // The rows are a key type without a map form, an index just past the only keyframe, a negative
    // index, a keyframe with no key on any channel, and an unknown track id. Each answers -1
    // instead of raising.
    const struct {
        double track, index;
    } refused[] = {{double(frames->id), 0},
                   {double(graphic->id), 1},
                   {double(graphic->id), -1},
                   {double(empty->id), 0},
                   {-7, 0}};
    for (const auto& row : refused)
        EXPECT_EQ(CallBuiltinNumber("sequence_track_get_keyframe", {Real(row.track), Real(row.index)}), -1)
            << row.track;
    // The keyframe is counted, which shows that the -1 above came from the key's type and not from
    // an empty track.
    EXPECT_EQ(CallBuiltinNumber("sequence_track_get_numkeyframes", {Real(frames->id)}), 1);
}

TEST_F(SequenceBuiltins, EveryKeyedTrackTypeReportsItsKeyFields) {
    // The three curves cover the lookup of a real key: one that every track below owns, one that
    // is only in the table, and one taken out of the table again.
    CAnimCurve* owned = AnimCurve_Create();
    CAnimCurve* tableOnly = AnimCurve_Create();
    CAnimCurve* removed = AnimCurve_Create();
    // The index is saved before the removal, since a key has to name it after the curve has gone.
    const int32_t removedIndex = removed->index;
    AnimCurve_Remove(removed);
    // Gives back a maker and not a key, so a key is created only when its row runs. The maker
    // captures by value because the parameters end when this outer call returns.
    const auto realKey = [](uint32_t embedded, int32_t curveIndex) {
        return [=] {
            auto* key = static_cast<CRealTrackKey*>(Key_New(TRACK_REAL));
            key->value = 2.5f;
            // The flag selects where curveIndex is looked up: 1 among the curves the track owns, 0
            // in the curve table. A curve missing from the chosen place reads as -1, even if the
            // other place has it.
            key->embeddedFlag = embedded;
            key->curveIndex = curveIndex;
            return static_cast<CTrackKeyBase*>(key);
        };
    };
    // Each row gives a key and the entries its map must hold. Numbers and texts are listed apart
    // because they are read by different helpers, and either list may be empty.
    const struct {
        const char* what;
        int32_t type;
        std::function<CTrackKeyBase*()> make;
        std::vector<std::pair<const char*, double>> numbers;
        std::vector<std::pair<const char*, std::string>> texts;
    } rows[] = {
        {"audio",
         TRACK_AUDIO,
         [] {
             auto* key = static_cast<CAudioTrackKey*>(Key_New(TRACK_AUDIO));
             key->soundIndex = 1;
             key->emitterIndex = 2;
             key->playbackMode = 3;
             return key;
         },
         {{"sound_index", 1}, {"emitter_index", 2}, {"mode", 3}},
         {}},
        {"colour above the signed range",
         TRACK_COLOUR,
         [] {
             auto* key = static_cast<CColorTrackKey*>(Key_New(TRACK_COLOUR));
             // The value is above 2147483647, so passing it through a signed 32-bit number would
             // give -16711936. The map must hold 4278255360.
             key->colour = 0xFF00FF00u;
             return key;
         },
         {{"value", 4278255360.0}},
         {}},
        {"bool",
         TRACK_BOOL,
         [] {
             auto* key = static_cast<CBoolTrackKey*>(Key_New(TRACK_BOOL));
             key->value = 1;
             return key;
         },
         {{"value", 1}},
         {}},
        {"string",
         TRACK_STRING,
         [] {
             auto* key = static_cast<CStringTrackKey*>(Key_New(TRACK_STRING));
             key->value = Sequence_CopyText("abc");
             return key;
         },
         {},
         {{"value", "abc"}}},
        {"sequence",
         TRACK_SEQUENCE,
         [] {
             auto* key = static_cast<CSequenceTrackKey*>(Key_New(TRACK_SEQUENCE));
             key->sequence = 4;
             return key;
         },
         {{"sequence_index", 4}},
         {}},
        {"instance",
         TRACK_INSTANCE,
         [] {
             auto* key = static_cast<CInstanceTrackKey*>(Key_New(TRACK_INSTANCE));
             key->objectIndex = 9;
             return key;
         },
         {{"object_index", 9}},
         {}},
        {"particle",
         TRACK_PARTICLE,
         [] {
             auto* key = static_cast<CParticleTrackKey*>(Key_New(TRACK_PARTICLE));
             key->particleSystemIndex = 2;
             return key;
         },
         {{"particle_index", 2}},
         {}},
        {"real without a curve", TRACK_REAL, realKey(0, -1), {{"value", 2.5}, {"curve_index", -1}}, {}},
        {"real on a curve the track owns",
         TRACK_REAL,
         realKey(1, owned->index),
         {{"curve_index", owned->index}},
         {}},
        {"real on a table curve as if owned",
         TRACK_REAL,
         realKey(1, tableOnly->index),
         {{"curve_index", -1}},
         {}},
        {"real on a removed curve", TRACK_REAL, realKey(0, removedIndex), {{"curve_index", -1}}, {}},
    };
    for (const auto& row : rows) {
        CSequenceBaseTrack* track = TrackWithKey(row.type, row.make());
        // Every row's track owns the same curve, so the real rows differ by their key alone. A
        // track without that curve would make the owned row read -1.
        EXPECT_TRUE(track->AddOwnedCurve(owned));
        const int32_t id = static_cast<int32_t>(
            CallBuiltinNumber("sequence_track_get_keyframe", {Real(track->id), Real(0)}));
        // An assertion, because MapNumber and MapText use the map without checking it, and a
        // refused keyframe answers -1 instead of a map id.
        ASSERT_NE(DS_GetMap(id), nullptr) << row.what;
        EXPECT_EQ(MapNumber(id, "key"), 2) << row.what;
        for (const auto& [name, value] : row.numbers)
            EXPECT_EQ(MapNumber(id, name), value) << row.what << " " << name;
        for (const auto& [name, value] : row.texts)
            EXPECT_EQ(MapText(id, name), value) << row.what << " " << name;
    }
}

TEST_F(SequenceBuiltins, TrackNamesSubTracksAndOwnedCurvesById) {
    CSequenceBaseTrack* track = Keep(Track_New(TRACK_GROUP));
    EXPECT_EQ(testvalues::TextOf(*Held(CallBuiltin("sequence_track_get_name", {Real(track->id)})).get()), "");
    Sequence_ReplaceText(&track->name, "group");
    EXPECT_EQ(testvalues::TextOf(*Held(CallBuiltin("sequence_track_get_name", {Real(track->id)})).get()),
              "group");

    // Owned curves report their table indices in the order the track holds them.
    CAnimCurve* curves[4] = {AnimCurve_Create(), AnimCurve_Create(), AnimCurve_Create(), AnimCurve_Create()};
    // Removing the second curve leaves a gap at index 1, so a curve's table index can no longer be
    // mistaken for its place among the live ones.
    AnimCurve_Remove(curves[1]);
    // The curves are added out of index order so that a list sorted by index would fail the check
    // below.
    for (int32_t i : {3, 0, 2})
        EXPECT_TRUE(track->AddOwnedCurve(curves[i]));
    // The kind is tested in the loop condition, so an answer that is not an array gives an empty
    // vector and a failed comparison, not a read through a wrong pointer.
    const auto numbers = [](const Held& array) {
        std::vector<double> out;
        for (int32_t i = 0; RValue_GetKind(array.get()) == RVK_ARRAY && i < array.get()->arr->length; ++i)
            out.push_back(array.get()->arr->items[i].val);
        return out;
    };
    Held indices = CallBuiltin("sequence_track_get_animcurves", {Real(track->id)});
    // The expected numbers are table indices, which holds only if the four curves got indices 0 to
    // 3, that is, if the test starts with an empty curve table.
    EXPECT_EQ(numbers(indices), (std::vector<double>{3, 0, 2}));
    // A track that owns no curves answers an array of length 0, which differs from the -1 given
    // for an unknown track.
    Held none = CallBuiltin("sequence_track_get_animcurves", {Real(Keep(Track_New(TRACK_GROUP))->id)});
    ASSERT_EQ(RValue_GetKind(none.get()), RVK_ARRAY);
    EXPECT_EQ(none.get()->arr->length, 0);

    CSequenceBaseTrack* first = Track_New(TRACK_GRAPHIC);
    CSequenceBaseTrack* second = Track_New(TRACK_GRAPHIC);
    track->subTracks.Add(track, first);
    track->subTracks.Add(track, second);
    Held subs = CallBuiltin("sequence_track_get_tracks", {Real(track->id)});
    // A track added later stands earlier in the list, so the second sub-track is reported before
    // the first.
    EXPECT_EQ(numbers(subs), (std::vector<double>{double(second->id), double(first->id)}));

    // Well past the next id to be handed out, so no track made so far can have it.
    const double missing = Track_Ids().Peek() + 50;
    EXPECT_EQ(CallBuiltinNumber("sequence_track_get_animcurves", {Real(missing)}), -1);
    // The answers for an unknown track are not uniform: the list of sub-tracks gives 0, while the
    // curves and the name give -1.
    EXPECT_EQ(CallBuiltinNumber("sequence_track_get_tracks", {Real(missing)}), 0);
    EXPECT_EQ(CallBuiltinNumber("sequence_track_get_name", {Real(missing)}), -1);
}

TEST_F(SequenceBuiltins, SequenceGetTakesAnIdANameOrTheSequenceItself) {
    CSequence* sequence = CSequenceManager::NewSequence();
    Sequence_ReplaceText(&sequence->name, "seq_intro");
    Held name = Held::Text("seq_intro"), otherName = Held::Text("seq_other");
    Held self(Value(sequence));
    Held track(Value(Keep(Track_New(TRACK_GROUP))));
    // All three forms must lead to the very same object, which the pointer comparison below
    // checks, not merely to an equal one.
    for (const RValue& argument : {Real(sequence->index), *name.get(), *self.get()}) {
        Held found = CallBuiltin("sequence_get", {argument});
        ASSERT_EQ(RValue_GetKind(found.get()), RVK_OBJECT);
        EXPECT_EQ(found.get()->obj, sequence);
    }
    // An unused index, an unknown name and an object of another class all fail with one message.
    // The track shows that the object's class is checked, not just that it is an object.
    for (const RValue& argument : {Real(sequence->index + 1), *otherName.get(), *track.get()})
        EXPECT_EQ(Error("sequence_get", {argument}), "sequence_get() - specified sequence not valid");
    EXPECT_EQ(Error("sequence_get", {}), "sequence_get() - requires a sequence ID");
}

TEST_F(SequenceBuiltins, ChannelsAreFoundByNameOrIndex) {
    Held made = CallBuiltin("animcurve_create");
    auto* curve = static_cast<CAnimCurve*>(made.get()->obj);
    auto* channel = new CAnimCurveChannel();
    channel->name = Sequence_CopyText("x");
    // The call takes an array of channel pointers and a count, so the address of the single
    // pointer serves as an array of one.
    EXPECT_TRUE(curve->SetChannels(&channel, 1));
    Held x = Held::Text("x"), y = Held::Text("y");
    Held byName = CallBuiltin("animcurve_get_channel", {*made.get(), *x.get()});
    EXPECT_EQ(byName.get()->obj, channel);
    // An unknown name answers -1, whereas an index outside the channels raises, as the check with
    // index 1 on a curve of one channel shows.
    EXPECT_EQ(CallBuiltinNumber("animcurve_get_channel", {*made.get(), *y.get()}), -1);
    EXPECT_EQ(CallBuiltinNumber("animcurve_get_channel_index", {Real(curve->index), *x.get()}), 0);
    EXPECT_EQ(Error("animcurve_get_channel", {*made.get(), Real(1)}),
              "animcurve_get_channel() - specified channel index out of range");
    // A channel is an object but not a curve, and it raises. An unknown curve index, tried further
    // down, answers -1 instead.
    Held notCurve(Value(channel));
    EXPECT_EQ(
        Error("animcurve_get_channel", {*notCurve.get(), Real(0)}),
        "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
    EXPECT_EQ(CallBuiltinNumber("animcurve_get_channel", {Real(curve->index + 9), Real(0)}), -1);
    // A curve point stands in for the channel, so the evaluation has to check the object's class
    // before it reads it.
    Held point = CallBuiltin("animcurve_point_new");
    EXPECT_EQ(Error("animcurve_channel_evaluate", {*point.get(), Real(0)}),
              "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
    EXPECT_EQ(Error("animcurve_get", {Real(curve->index + 9)}),
              "animcurve_get() - specified curve not valid");
}

TEST_F(SequenceBuiltins, NewObjectsOfEveryTypeAndTheRefusedOnes) {
    // The types left out of this list, 12, 15 and 16, are the ones that the next loop expects to
    // be refused.
    for (int32_t type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 17, 18}) {
        Held track = CallBuiltin("sequence_track_new", {Real(type)});
        ASSERT_EQ(RValue_GetKind(track.get()), RVK_OBJECT) << type;
        EXPECT_EQ(CallBuiltinNumber("sequence_track_get_type", {*track.get()}), type);
    }
    for (double type : {12.0, 15.0, 16.0})
        EXPECT_EQ(Error("sequence_track_new", {Real(type)}), "Unsupported track type") << type;
    Held particle = CallBuiltin("sequence_keyframedata_new", {Real(18)});
    // A new particle key names no particle system until one is set, and -1 says so.
    EXPECT_EQ(static_cast<CParticleTrackKey*>(particle.get()->obj)->particleSystemIndex, -1);
    // The three makers accept different types: 16 is refused as a track but makes a keyframe, and
    // 8 makes a track but no keyframe data. Type 12 is refused both as a track and as a keyframe.
    Held moment = CallBuiltin("sequence_keyframe_new", {Real(16)});
    EXPECT_EQ(moment.get()->obj->objectKind, OBJECT_KIND_KEYFRAME);
    EXPECT_EQ(Error("sequence_keyframe_new", {Real(12)}), "Unsupported keyframe type");
    EXPECT_EQ(Error("sequence_keyframedata_new", {Real(8)}), "Unsupported keyframe type");
}

TEST_F(SequenceBuiltins, ObjectsAreCollectedOnceAcrossTreesThatContainThemselves) {
    CSequence* a = CSequenceManager::NewSequence();
    CSequence* b = CSequenceManager::NewSequence();
    // Builds an instance track with one keyframe per object, placed at 0, 1, 2 and so on with
    // length 1, so the keyframes stay in the order of the list.
    const auto instanceTrack = [&](std::vector<int32_t> objects) {
        CSequenceBaseTrack* track = Track_New(TRACK_INSTANCE);
        float at = 0;
        for (int32_t object : objects) {
            auto* key = static_cast<CInstanceTrackKey*>(Key_New(TRACK_INSTANCE));
            key->objectIndex = object;
            KeyChannelMap* map = KeyChannelMap_New();
            EXPECT_TRUE(map->Insert(0, key));
            EXPECT_TRUE(track->store->AddKeyframe(at++, 1, false, map));
        }
        return track;
    };
    const auto sequenceTrack = [&](CSequence* nested) {
        CSequenceBaseTrack* track = Track_New(TRACK_SEQUENCE);
        auto* key = static_cast<CSequenceTrackKey*>(Key_New(TRACK_SEQUENCE));
        key->sequence = nested->index;
        KeyChannelMap* map = KeyChannelMap_New();
        EXPECT_TRUE(map->Insert(0, key));
        EXPECT_TRUE(track->store->AddKeyframe(0, 1, false, map));
        return track;
    };
    // The two sequences contain each other, so a walk that did not remember the sequences it had
    // visited would never end.
    a->tracks.Add(a, sequenceTrack(b));
    a->tracks.Add(a, instanceTrack({4, -1, 2, 4}));
    b->tracks.Add(b, sequenceTrack(a));
    CSequenceBaseTrack* own = instanceTrack({7, 2});
    b->tracks.Add(b, own);
    // A track inside its own sub-tracks, as a sub-track list shared with another track can leave it.
    own->subTracks.Add(own, own);
    Held objects = CallBuiltin("sequence_get_objects", {Real(a->index)});
    ASSERT_EQ(RValue_GetKind(objects.get()), RVK_ARRAY);
    std::vector<double> found;
    for (int32_t i = 0; i < objects.get()->arr->length; ++i)
        found.push_back(objects.get()->arr->items[i].val);
    // The newest track comes first, so the walk takes 4 and 2 from the instance track of a,
    // skipping -1 and the repeated 4. It then enters b, adds 7, and drops 2 as already found.
    EXPECT_EQ(found, (std::vector<double>{4, 2, 7}));
    // This list holds the direct tracks of a alone. Neither the tracks of b nor any sub-tracks are
    // counted in the 2.
    Held tracks = CallBuiltin("sequence_get_tracks", {Real(a->index)});
    ASSERT_EQ(tracks.get()->arr->length, 2);
    EXPECT_EQ(tracks.get()->arr->items[0].val, a->tracks.first->id);
}

// A list answer refused memory at any request with errors muted answers its failure or the whole list:
// nothing is written into an array it could not have.
TEST_F(SequenceBuiltins, AListRefusedMemoryAnswersItsFailureOrTheWholeList) {
    CSequence* sequence = CSequenceManager::NewSequence();
    sequence->tracks.Add(sequence, Track_New(TRACK_INSTANCE));
    sequence->tracks.Add(sequence, Track_New(TRACK_INSTANCE));
    // The function is looked up and its argument built beforehand, so the refusals fall on the
    // requests of the built-in itself.
    const BuiltinFunctionPtr getTracks = BuiltinByName("sequence_get_tracks");
    Held index(Real(sequence->index)), tracks;
    EXPECT_TRUE(heapcountdown::EachRefusalUncounted([&] { getTracks(tracks.get(), nullptr, nullptr, 1, index.get()); },
                                                    [&](bool) {
                                                        // An answer of another kind counts as the failure
                                                        // and is accepted. An array has to be complete, with
                                                        // both tracks in it.
                                                        if (RValue_GetKind(tracks.get()) == RVK_ARRAY) {
                                                            EXPECT_EQ(tracks.get()->arr->length, 2);
                                                        }
                                                        // The answer is released after each run, so the next
                                                        // one starts with an empty result and cannot pass on
                                                        // an array left from before.
                                                        tracks = Held();
                                                    }));
}

// A keyframe refused memory at any request, raised or answered with null, is made whole or not at all:
// nothing it made is kept once the collector has run.
TEST_F(SequenceBuiltins, AKeyframeRefusedAtAnyRequestIsWholeOrKeepsNothing) {
    const BuiltinFunctionPtr keyframeNew = BuiltinByName("sequence_keyframe_new");
    Held type(Real(TRACK_GRAPHIC)), made;
    // The result is let go before the collector runs; while it was held, the keyframe would be
    // reachable and would look like something kept.
    const auto collect = [&] {
        made = Held();
        GC_FullCollect();
        GC_FullCollect();
    };
    keyframeNew(made.get(), nullptr, nullptr, 1, type.get()); // the keyframes' shared prototype
    collect();
    collect();
    // A refused request can come back as null or leave as a script error. These are different ways
    // out of the built-in, so the whole sweep is run for both.
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        heapcountdown::EachRefusal([&] { keyframeNew(made.get(), nullptr, nullptr, 1, type.get()); },
                                   [&](const heapcountdown::Run&) {
                                       // When the built-in failed, the result is no keyframe, the
                                       // lookup gives null and the checks are skipped.
                                       if (auto* keyframe = static_cast<Keyframe*>(
                                               Sequence_ObjectOfKind(made.get(), OBJECT_KIND_KEYFRAME))) {
                                           EXPECT_EQ(keyframe->keyType, TRACK_GRAPHIC);
                                           // A keyframe counts as whole only if its channel map
                                           // exists and already has room for keys. The type alone
                                           // could be set before the map was refused.
                                           EXPECT_TRUE(keyframe->channels != nullptr &&
                                                       keyframe->channels->Capacity() > 0);
                                       }
                                       // Runs after failed attempts too, since it is there that a
                                       // half-made keyframe or map could be left behind.
                                       collect();
                                   },
                                   answer);
    }
}

// Scripts can put a key of any class into a keyframe: only instance keys name objects, and only
// sequence keys nested sequences.
TEST_F(SequenceBuiltins, ObjectsComeFromInstanceKeysOnly) {
    CSequence* outer = CSequenceManager::NewSequence();
    CSequence* nested = CSequenceManager::NewSequence();
    // Object 8 is the bait: it can appear in the answer only if the walk enters this sequence.
    nested->tracks.Add(nested, TrackWithKey(TRACK_INSTANCE, [] {
                           auto* key = static_cast<CInstanceTrackKey*>(Key_New(TRACK_INSTANCE));
                           key->objectIndex = 8;
                           return key;
                       }()));
    const auto graphicKey = [](int32_t spriteIndex) {
        auto* key = static_cast<CGraphicTrackKey*>(Key_New(TRACK_GRAPHIC));
        key->spriteIndex = spriteIndex;
        return key;
    };
    // The instance track first meets a graphic key. If its sprite index were read as an object
    // index, 5 would be in the answer.
    CSequenceBaseTrack* instances = TrackWithKey(TRACK_INSTANCE, graphicKey(5));
    auto* instanceKey = static_cast<CInstanceTrackKey*>(Key_New(TRACK_INSTANCE));
    instanceKey->objectIndex = 3;
    KeyChannelMap* map = KeyChannelMap_New();
    // The true instance key sits on channel 1 of a second keyframe, so the walk must go on past
    // the wrong key and look beyond channel 0.
    EXPECT_TRUE(map->Insert(1, instanceKey));
    EXPECT_TRUE(instances->store->AddKeyframe(9, 1, false, map));
    // The sprite index equals the index of the nested sequence, so taking this key for a sequence
    // key would lead straight to object 8.
    outer->tracks.Add(outer, TrackWithKey(TRACK_SEQUENCE, graphicKey(nested->index)));
    outer->tracks.Add(outer, instances);
    Held objects = CallBuiltin("sequence_get_objects", {Real(outer->index)});
    ASSERT_EQ(RValue_GetKind(objects.get()), RVK_ARRAY);
    // Exactly one object is left: 3, from the instance key. A length of 2 or more would mean that
    // 5 or 8 had slipped in.
    ASSERT_EQ(objects.get()->arr->length, 1);
    EXPECT_EQ(objects.get()->arr->items[0].val, 3);
}

// Sub-tracks nested far deeper than a native stack could follow level by level: the objects of the
// deepest instance track and of a sequence nested half-way are found, in the order first met.
TEST_F(SequenceBuiltins, ObjectsOfTracksNestedVeryDeepAreFound) {
    constexpr int32_t kDepth = 200000;
    const auto instanceKey = [](int32_t object) {
        auto* key = static_cast<CInstanceTrackKey*>(Key_New(TRACK_INSTANCE));
        key->objectIndex = object;
        return key;
    };
    CSequence* nested = CSequenceManager::NewSequence();
    nested->tracks.Add(nested, TrackWithKey(TRACK_INSTANCE, instanceKey(6)));
    CSequence* top = CSequenceManager::NewSequence();
    CSequenceBaseTrack* parent = Track_New(TRACK_GROUP);
    top->tracks.Add(top, parent);
    // Each level hangs one child under the one before it and then descends. Level 100000 is a
    // sequence track that names the nested sequence; the others are plain groups.
    for (int32_t level = 1; level < kDepth; ++level) {
        CSequenceBaseTrack* child = level == kDepth / 2 ? Track_New(TRACK_SEQUENCE) : Track_New(TRACK_GROUP);
        if (level == kDepth / 2) {
            auto* key = static_cast<CSequenceTrackKey*>(Key_New(TRACK_SEQUENCE));
            key->sequence = nested->index;
            KeyChannelMap* map = KeyChannelMap_New();
            EXPECT_TRUE(map->Insert(0, key));
            EXPECT_TRUE(child->store->AddKeyframe(0, 1, false, map));
        }
        parent->subTracks.Add(parent, child);
        parent = child;
    }
    // After the loop parent is the deepest track, so the instance track with object 9 lies below
    // all the other levels.
    parent->subTracks.Add(parent, TrackWithKey(TRACK_INSTANCE, instanceKey(9)));
    Held objects = CallBuiltin("sequence_get_objects", {Real(top->index)});
    ASSERT_EQ(RValue_GetKind(objects.get()), RVK_ARRAY);
    ASSERT_EQ(objects.get()->arr->length, 2);
    // The sequence half-way down is met before the bottom is reached, so its object 6 comes before
    // 9.
    EXPECT_EQ(objects.get()->arr->items[0].val, 6);
    EXPECT_EQ(objects.get()->arr->items[1].val, 9);
}

TEST_F(SequenceBuiltins, WrongCountsRaiseAndReturnAtOnceWhenMuted) {
    // The setter takes a sequence and a value. With the value missing, the count is what gets
    // reported, although index 0 has not been checked either.
    EXPECT_EQ(Error("sequence_length", {Real(0)}), "sequence_length() - wrong number of arguments");
    EXPECT_EQ(Error("animcurve_get", {}), "animcurve_get() - requires a curve ID");
    EXPECT_EQ(Error("sequence_destroy", {}), "sequence_destroy() - requires a sequence ID or object");
    // A sequence is a valid object but not a playing instance of one, so the override must refuse
    // it by its class.
    Held notInstance = CallBuiltin("sequence_create");
    EXPECT_EQ(Error("sequence_instance_override_object", {*notInstance.get(), Real(0), Real(0)}),
              "sequence_instance_override_object() - specified sequence instance is not valid");
    // Muting starts only here because the checks above need their errors raised. From now on an
    // error does not leave the built-in, so the function itself has to stop.
    testvalues::MutedErrors muted;
    CSequence* sequence = CSequenceManager::NewSequence();
    EXPECT_EQ(CallBuiltinNumber("sequence_length", {Real(sequence->index)}), -1);
    EXPECT_TRUE(g_CodeErrorSeen);
    // The missing second argument must not be read after the muted error: the length keeps the 0
    // it was created with.
    EXPECT_EQ(sequence->length, 0);
}

} // namespace
