// The audio built-ins as scripts call them: every name with the kind of its result, the minimum
// argument counts, optional arguments left undefined, objects passed "as is", the listener's maps
// and the answers while -noaudio is given.
#include "audio/audio_bus.h"
#include "audio/audio_bus_manager.h"
#include "audio/builtins/audio_builtins.h"
#include "audio/device/al_records.h"
#include "audio/emitter_table.h"
#include "audio/voice/audio_play_params.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "debug/debug_overlay.h"
#include "runtime/semantics/js_object.h"
#include "support/audio_sound_world.h"
#include "support/builtin_by_name.h"
#include "support/converting_struct.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using testvalues::Held;
using testvalues::Real;

// Adds to the sound world the built-in functions that the tests call by name, structs kept by the
// root object and a reader for ds maps. Each test calls Start itself, which leaves room to change
// the settings first, as the -noaudio test does.
class AudioBuiltins : public audiotest::SoundWorld {
  protected:
    void SetUp() override {
        SoundWorld::SetUp();
        // Each table is registered only when one of its names cannot be found, so the tests of one
        // process do not register the same built-ins again.
        if (Function_FindBuiltin("audio_play_sound") < 0) Audio_RegisterFunctions();
        if (Function_FindBuiltin("ds_map_find_value") < 0) Function_Data_Structures_Init();
    }
    void TearDown() override {
        // The listener built-ins answer new ds maps that the tests never destroy. They are freed
        // here, while the base fixture's world is still up.
        DS_FreeAll();
        SoundWorld::TearDown();
    }

    // A struct held by the test world's root, with the numbers as members.
    QXObjectBase* NewStruct(const std::vector<std::pair<const char*, double>>& members, int32_t slot) {
        RValue value{};
        JS_NewObject(&value);
        // Storing the struct under the root keeps it from being collected during later calls.
        // Structs needed at the same time must be given different slots, or the later one takes
        // the earlier one's place.
        gctest::Store(global, slot, value.obj);
        for (const auto& [name, number] : members)
            value.obj->AddReal(name, number, 7);
        return value.obj;
    }

    static RValue Undefined() { return gctest::Undefined(); }

    // The number a ds map holds under the key.
    static RValue MapValue(double map, const char* key) {
        // Goes through the script-side lookup instead of the map's internals, so a test reads the
        // value just as a script would.
        Held text = Held::Text(key);
        Held found = CallBuiltin("ds_map_find_value", {Real(map), *text});
        RValue copy = *found;
        return copy;
    }
};

// Calls every row once, in table order and in one running world, and checks only the kind of the
// answer. State carries over from row to row, so a row that is moved or inserted can change what
// the rows after it meet.
TEST_F(AudioBuiltins, EveryNameAnswersItsKindOfResult) {
    Start();
    // The emitter rows pass index 0, so that emitter must exist before the loop. The row that
    // frees an emitter passes 1, which leaves 0 in place for the rows behind it.
    ASSERT_EQ(Audio_CreateEmitter(), 0);
    // A real bus is needed for the bus rows: a number in its place raises an error, as
    // ObjectsTakenAsIsMustBeOfTheirKind checks.
    const RValue bus = gctest::ObjectValue(g_pAudioBusManager.load()->mainBus);
    QXObjectBase* parameters = NewStruct({{"sound", 0}}, 20);
    struct Row {
        const char* name;
        std::vector<RValue> args;
        uint32_t kind; // RVK_UNDEFINED: no result
    };
    // The same single 0 stands for a sound, an emitter, a listener or a group, depending on the
    // built-in that receives it.
    const std::vector<RValue> zero = Reals({0});
    // Similar built-ins do not share a kind, so none can be inferred from its neighbour:
    // audio_emitter_exists answers RVK_BOOL but audio_exists RVK_NUMBER, and
    // audio_emitter_get_listener_mask answers RVK_INT32 but audio_sound_get_listener_mask
    // RVK_NUMBER.
    const Row rows[] = {
        {"MCI_command", Reals({0}), RVK_STRING},
        {"audio_play_sound", Reals({0, 0, 0}), RVK_NUMBER},
        {"audio_play_sound_on", Reals({0, 0, 0, 0}), RVK_NUMBER},
        {"audio_play_sound_at", Reals({0, 0, 0, 0, 1, 100, 1, 0, 0}), RVK_NUMBER},
        {"audio_play_sound_ext", {gctest::ObjectValue(parameters)}, RVK_NUMBER},
        {"audio_stop_sound", Reals({1}), RVK_UNDEFINED},
        {"audio_pause_sound", zero, RVK_UNDEFINED},
        {"audio_resume_sound", zero, RVK_UNDEFINED},
        {"audio_pause_all", {}, RVK_UNDEFINED},
        {"audio_resume_all", {}, RVK_UNDEFINED},
        {"audio_stop_all", {}, RVK_UNDEFINED},
        {"audio_is_playing", zero, RVK_NUMBER},
        {"audio_is_paused", zero, RVK_NUMBER},
        {"audio_exists", zero, RVK_NUMBER},
        {"audio_sound_is_playable", zero, RVK_NUMBER},
        {"audio_channel_num", Reals({128}), RVK_UNDEFINED},
        {"audio_falloff_set_model", Reals({1}), RVK_UNDEFINED},
        {"audio_sound_gain", Reals({0, 1, 0}), RVK_UNDEFINED},
        {"audio_sound_get_gain", zero, RVK_NUMBER},
        {"audio_sound_pitch", Reals({0, 1}), RVK_UNDEFINED},
        {"audio_sound_get_pitch", zero, RVK_NUMBER},
        {"audio_sound_length", zero, RVK_NUMBER},
        {"audio_sound_set_track_position", Reals({0, 0}), RVK_UNDEFINED},
        {"audio_sound_get_track_position", zero, RVK_NUMBER},
        {"audio_sound_loop", Reals({0, 1}), RVK_UNDEFINED},
        {"audio_sound_get_loop", zero, RVK_BOOL},
        {"audio_sound_loop_start", Reals({0, 0}), RVK_UNDEFINED},
        {"audio_sound_get_loop_start", zero, RVK_NUMBER},
        {"audio_sound_loop_end", Reals({0, 0}), RVK_UNDEFINED},
        {"audio_sound_get_loop_end", zero, RVK_NUMBER},
        {"audio_sound_get_listener_mask", zero, RVK_NUMBER},
        {"audio_sound_set_listener_mask", Reals({0, 1}), RVK_UNDEFINED},
        {"audio_get_name", zero, RVK_STRING},
        {"audio_get_type", zero, RVK_NUMBER},
        {"audio_sound_get_audio_group", zero, RVK_INT32},
        {"audio_system", {}, RVK_NUMBER},
        {"audio_emitter_create", {}, RVK_INT32},
        {"audio_emitter_exists", zero, RVK_BOOL},
        {"audio_emitter_position", Reals({0, 1, 2, 3}), RVK_UNDEFINED},
        {"audio_emitter_get_x", zero, RVK_NUMBER},
        {"audio_emitter_get_y", zero, RVK_NUMBER},
        {"audio_emitter_get_z", zero, RVK_NUMBER},
        {"audio_emitter_velocity", Reals({0, 1, 2, 3}), RVK_UNDEFINED},
        {"audio_emitter_get_vx", zero, RVK_NUMBER},
        {"audio_emitter_get_vy", zero, RVK_NUMBER},
        {"audio_emitter_get_vz", zero, RVK_NUMBER},
        {"audio_emitter_falloff", Reals({0, 1, 2, 3}), RVK_UNDEFINED},
        {"audio_emitter_gain", Reals({0, 1}), RVK_UNDEFINED},
        {"audio_emitter_get_gain", zero, RVK_NUMBER},
        {"audio_emitter_pitch", Reals({0, 1}), RVK_UNDEFINED},
        {"audio_emitter_get_pitch", zero, RVK_NUMBER},
        {"audio_emitter_get_listener_mask", zero, RVK_INT32},
        {"audio_emitter_set_listener_mask", Reals({0, 1}), RVK_UNDEFINED},
        {"audio_emitter_bus", {Real(0), bus}, RVK_UNDEFINED},
        {"audio_emitter_get_bus", zero, RVK_OBJECT},
        {"audio_emitter_free", Reals({1}), RVK_UNDEFINED},
        {"audio_listener_position", Reals({0, 0, 0}), RVK_UNDEFINED},
        {"audio_listener_velocity", Reals({0, 0, 0}), RVK_UNDEFINED},
        {"audio_listener_orientation", Reals({0, 0, 1, 0, 1, 0}), RVK_UNDEFINED},
        {"audio_listener_set_position", Reals({0, 0, 0, 0}), RVK_UNDEFINED},
        {"audio_listener_set_velocity", Reals({0, 0, 0, 0}), RVK_UNDEFINED},
        {"audio_listener_set_orientation", Reals({0, 0, 0, 1, 0, 1, 0}), RVK_UNDEFINED},
        {"audio_listener_get_data", zero, RVK_NUMBER},
        {"audio_get_listener_count", {}, RVK_NUMBER},
        {"audio_get_listener_info", zero, RVK_NUMBER},
        {"audio_get_listener_mask", {}, RVK_NUMBER},
        {"audio_set_listener_mask", Reals({1}), RVK_UNDEFINED},
        {"audio_master_gain", Reals({1}), RVK_UNDEFINED},
        {"audio_set_master_gain", Reals({0, 1}), RVK_UNDEFINED},
        {"audio_get_master_gain", zero, RVK_NUMBER},
        {"audio_create_buffer_sound", Reals({0, 4, 48000, 0, 100, 1}), RVK_NUMBER},
        {"audio_free_buffer_sound", Reals({100000}), RVK_NUMBER},
        {"audio_create_play_queue", Reals({4, 48000, 1}), RVK_NUMBER},
        {"audio_free_play_queue", Reals({200000}), RVK_NUMBER},
        {"audio_queue_sound", Reals({200000, 0, 0, 100}), RVK_NUMBER},
        {"audio_start_recording", zero, RVK_NUMBER},
        {"audio_stop_recording", zero, RVK_NUMBER},
        {"audio_get_recorder_count", {}, RVK_NUMBER},
        {"audio_get_recorder_info", zero, RVK_NUMBER},
        {"audio_group_load", Reals({1}), RVK_NUMBER},
        {"audio_group_unload", Reals({1}), RVK_NUMBER},
        {"audio_group_is_loaded", zero, RVK_NUMBER},
        {"audio_group_load_progress", zero, RVK_NUMBER},
        {"audio_group_name", zero, RVK_STRING},
        {"audio_group_stop_all", Reals({1}), RVK_UNDEFINED},
        {"audio_group_set_gain", Reals({0, 1, 0}), RVK_UNDEFINED},
        {"audio_group_get_gain", zero, RVK_NUMBER},
        {"audio_group_get_assets", zero, RVK_ARRAY},
        {"audio_create_sync_group", Reals({1}), RVK_NUMBER},
        {"audio_destroy_sync_group", zero, RVK_NUMBER},
        {"audio_play_in_sync_group", Reals({0, 0, 0, 0}), RVK_NUMBER},
        {"audio_start_sync_group", zero, RVK_NUMBER},
        {"audio_pause_sync_group", zero, RVK_NUMBER},
        {"audio_resume_sync_group", zero, RVK_NUMBER},
        {"audio_stop_sync_group", zero, RVK_NUMBER},
        {"audio_sync_group_get_track_pos", zero, RVK_NUMBER},
        {"audio_sync_group_debug", Reals({-1}), RVK_NUMBER},
        {"audio_sync_group_is_playing", zero, RVK_NUMBER},
        {"audio_sync_group_is_paused", zero, RVK_NUMBER},
        {"audio_create_stream", zero, RVK_NUMBER},
        {"audio_destroy_stream", Reals({300000}), RVK_NUMBER},
        {"audio_bus_create", {}, RVK_OBJECT},
        {"audio_effect_create", Reals({2}), RVK_OBJECT},
        {"audio_bus_get_emitters", {bus}, RVK_ARRAY},
        {"audio_bus_clear_emitters", {bus}, RVK_UNDEFINED},
        {"audio_system_is_available", {}, RVK_BOOL},
        {"audio_system_is_initialised", {}, RVK_BOOL},
        {"audio_play_music", Reals({0, 0}), RVK_UNDEFINED},
        {"audio_stop_music", {}, RVK_UNDEFINED},
        {"audio_pause_music", {}, RVK_UNDEFINED},
        {"audio_resume_music", {}, RVK_UNDEFINED},
        {"audio_music_gain", Reals({0, 1}), RVK_UNDEFINED},
        {"audio_music_is_playing", {}, RVK_NUMBER},
        {"audio_debug", Reals({0}), RVK_NUMBER},
    };
    // A row added or removed must change this number too, so a name cannot drop out of the table
    // unnoticed.
    EXPECT_EQ(std::size(rows), 114u);
    // Whatever the calls print is kept out of the test's own output and then dropped; no row is
    // judged by it.
    testing::internal::CaptureStdout();
    for (const Row& row : rows) {
        const int32_t first = Function_FindBuiltin(row.name);
        // A name that is not registered ends the test here and is named in the message, before the
        // call by that name is tried.
        ASSERT_GE(first, 0) << row.name;
        Held result = CallBuiltin(row.name, row.args);
        EXPECT_EQ(RValue_GetKind(result.get()), row.kind) << row.name;
    }
    testing::internal::GetCapturedStdout();
}

// Each case passes exactly one argument less than its minimum. The error text is compared whole,
// down to the singular "argument" when the minimum is 1.
TEST_F(AudioBuiltins, TooFewArgumentsToPlayOrCreateRaiseAndPlayNothing) {
    Start();
    const struct {
        const char* name;
        size_t count;
        const char* message;
    } cases[] = {
        {"audio_play_sound", 2, "audio_play_sound requires at least 3 arguments"},
        {"audio_play_sound_on", 3, "audio_play_sound_on requires at least 4 arguments"},
        {"audio_play_sound_at", 8, "audio_play_sound_at requires at least 9 arguments"},
        {"audio_effect_create", 0, "audio_effect_create requires at least 1 argument"},
    };
    // The list is made of count zeros: audio_play_sound gets two of its three arguments and
    // audio_effect_create gets an empty list.
    for (const auto& c : cases)
        EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin(c.name, std::vector<RValue>(c.count, Real(0))); }),
                  c.message);
    // The refused play calls must have stopped at the count check, before any of them took a
    // voice.
    EXPECT_EQ(g_Voices.Length(), 0);
    // Built-ins registered without arguments that read one check the count first.
    EXPECT_EQ(RValue_GetKind(CallBuiltin("audio_get_listener_info").get()), RVK_UNDEFINED);
    // With one argument this built-in answers a number, as the table of kinds shows, so undefined
    // here means that it returned at the count check.
    EXPECT_EQ(RValue_GetKind(CallBuiltin("audio_free_play_queue").get()), RVK_UNDEFINED);
}

// The buffer-sound and queue built-ins read their arguments first to last: each struct standing for a
// number is converted once, in the order the script wrote it.
TEST_F(AudioBuiltins, BufferSoundsAndQueuesReadTheirArgumentsFirstToLast) {
    Start();
    // One letter stands for one argument: six for audio_create_buffer_sound, three for
    // audio_create_play_queue and four for audio_queue_sound. Each is an n, a place filled by a
    // struct that converts to a number.
    const std::pair<const char*, const char*> rows[] = {
        {"audio_create_buffer_sound", "nnnnnn"}, {"audio_create_play_queue", "nnn"}, {"audio_queue_sound", "nnnn"}};
    const Held text = Held::Text("x");
    testvalues::ExpectArgumentsReadInOrder(rows, *text.get(), [](const char* name, std::vector<RValue>& args) {
        CallBuiltin(name, args);
    });
}

// The fourth, fifth and sixth arguments of audio_play_sound are the gain, the offset and the
// pitch. Each call leaves one undefined and gives a later one, so a skipped argument must neither
// shift those behind it nor end the reading.
TEST_F(AudioBuiltins, OptionalArgumentsLeftUndefinedKeepTheirDefaults) {
    Start();
    // The gain is skipped and the offset given; the pitch is not passed at all.
    const double id =
        CallBuiltinNumber("audio_play_sound", {Real(0), Real(0), Real(0), Undefined(), Real(0.05)});
    const CNoise* voice = Audio_FindVoice(static_cast<int32_t>(id));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->gain.Get(), 1.0f);
    EXPECT_EQ(voice->offset, 0.05f);
    // The offset is checked in two places, as seconds in the voice and as samples on its source,
    // which shows that it travelled on to the device.
    const ALsource_struct* source = AL_FindSource(alcGetCurrentContext(), voice->Source());
    EXPECT_EQ(source->sampleOffset, 2400u); // 0.05 s at 48 kHz

    // Now the skipped offset lies between a given gain and a given pitch, and both of those must
    // still arrive.
    const double second =
        CallBuiltinNumber("audio_play_sound", {Real(1), Real(0), Real(0), Real(0.5), Undefined(), Real(2)});
    const CNoise* other = Audio_FindVoice(static_cast<int32_t>(second));
    EXPECT_EQ(other->gain.Get(), 0.5f);
    // An offset that was not given stays at -1, which keeps it apart from one given as 0.
    EXPECT_EQ(other->offset, -1.0f);
    EXPECT_EQ(other->pitch, 2.0f);
}

// Objects are not converted from other values: a number, or a struct of another kind, raises an
// error. The first two checks look for the type's name inside the message, so its remaining words
// may change.
TEST_F(AudioBuiltins, ObjectsTakenAsIsMustBeOfTheirKind) {
    Start();
    // Emitter 0 exists before the first call below, so the error comes from the wrong bus and not
    // from a missing emitter. The routing part further down uses the same emitter.
    CallBuiltin("audio_emitter_create");
    EXPECT_NE(testvalues::ErrorOf([] {
                  CallBuiltin("audio_emitter_bus", Reals({0, 3}));
              }).find("expecting an AudioBus"),
              std::string::npos);
    // An empty struct is an object but no bus, so a check that asked only whether the argument is
    // an object would let it through.
    const RValue plain = gctest::ObjectValue(NewStruct({}, 21));
    EXPECT_NE(testvalues::ErrorOf([&] { CallBuiltin("audio_bus_get_emitters", {plain}); }).find("AudioBus"),
              std::string::npos);
    // Any error text will do here; the wording for a number in place of the parameter struct is
    // left open.
    EXPECT_NE(testvalues::ErrorOf([] { CallBuiltin("audio_play_sound_ext", Reals({4})); }), "");

    // A bus made by a script routes the emitter; clearing moves it back to the main bus.
    Held bus = CallBuiltin("audio_bus_create");
    // Kept under the root as well, so that a collection during the calls below cannot take the bus
    // away.
    gctest::Store(global, 22, bus->obj);
    CallBuiltin("audio_emitter_bus", {Real(0), *bus});
    Held emitters = CallBuiltin("audio_bus_get_emitters", {*bus});
    // An assertion, because item 0 is read next and a shorter array would not have it.
    ASSERT_EQ(RefArray_GetLength(emitters->arr), 1);
    // Emitters are listed as plain numbers, the form in which audio_emitter_bus takes them, and
    // not as objects.
    EXPECT_EQ(RValue_GetKind(RefArray_GetItem(emitters->arr, 0)), RVK_NUMBER);
    CallBuiltin("audio_bus_clear_emitters", {*bus});
    // Compares object pointers: the emitter must be back on the manager's own main bus, not on
    // another bus with equal settings.
    EXPECT_EQ(CallBuiltin("audio_emitter_get_bus", Reals({0}))->obj, g_pAudioBusManager.load()->mainBus);
    // An effect type that names no effect has no struct to answer: undefined.
    EXPECT_EQ(RValue_GetKind(CallBuiltin("audio_effect_create", Reals({99})).get()), RVK_UNDEFINED);
}

// Maps come back as ds map ids, so their contents are looked up key by key; the assets of a group
// come back as an array.
TEST_F(AudioBuiltins, ListenerMapsAndGroupAssets) {
    Start();
    CallBuiltin("audio_listener_position", Reals({1, 2, 3}));
    // The position was set by the call that takes no listener index, and it shows up in the data
    // of listener 0.
    const double data = CallBuiltinNumber("audio_listener_get_data", Reals({0}));
    EXPECT_EQ(MapValue(data, "x").val, 1.0);
    EXPECT_EQ(MapValue(data, "z").val, 3.0);
    // No orientation was set in this test, so these two are the starting values: the listener
    // looks along positive z, with positive y as up.
    EXPECT_EQ(MapValue(data, "lookat_z").val, 1.0);
    EXPECT_EQ(MapValue(data, "up_y").val, 1.0);
    const double info = CallBuiltinNumber("audio_get_listener_info", Reals({0}));
    EXPECT_EQ(testvalues::TextOf(MapValue(info, "name")), "default");
    EXPECT_EQ(MapValue(info, "mask").val, 1.0);
    // An index that names no listener answers -1 in place of a map id, so a script has to test the
    // answer before it looks up a key.
    EXPECT_EQ(CallBuiltinNumber("audio_get_listener_info", Reals({1})), -1.0);

    Held assets = CallBuiltin("audio_group_get_assets", Reals({0}));
    ASSERT_EQ(RefArray_GetLength(assets->arr), 3); // no group table: every sound is in group 0
    // Assets are listed as RVK_INT32, unlike the emitters of a bus, which are RVK_NUMBER.
    EXPECT_EQ(RValue_GetKind(RefArray_GetItem(assets->arr, 2)), RVK_INT32);
    // A group without sounds still answers an array, an empty one, so a script can loop over the
    // result without a special case.
    EXPECT_EQ(RefArray_GetLength(CallBuiltin("audio_group_get_assets", Reals({4}))->arr), 0);

    // A voice id answers its sound's group; an id that names nothing -1.
    const double voice = CallBuiltinNumber("audio_play_sound", Reals({1, 0, 0}));
    // The first element spells out std::pair and the braces after it take their type from it.
    // voice + 1 has not been handed out as an id, and 7 lies past the three sounds of this world,
    // so both expect -1.
    for (const auto& [id, group] : {std::pair{0.0, 0}, {voice, 0}, {voice + 1, -1}, {7.0, -1}}) {
        Held answer = CallBuiltin("audio_sound_get_audio_group", {Real(id)});
        // The answer is an RVK_INT32, so it is read from v32 and not from val.
        EXPECT_EQ(answer->v32, group) << id;
    }
}

// Follows one sound from play to stop and checks on the way that gains reach the device: a sound's
// gain on the source of its voice, the master gain on the context's listener.
TEST_F(AudioBuiltins, TheGamesCallsPlayStopAndSetTheMasterGain) {
    Start();
    const double id = CallBuiltinNumber("audio_play_sound", {Real(0), Real(0), testvalues::Bool(1)});
    EXPECT_EQ(CallBuiltinNumber("audio_is_playing", {Real(id)}), 1.0);
    // The gain is addressed to sound 0, not to the voice's id, and still reaches the voice already
    // playing it. With 0 as the last argument, the new value is there at once.
    CallBuiltin("audio_sound_gain", Reals({0, 0.5, 0}));
    EXPECT_EQ(
        AL_FindSource(alcGetCurrentContext(), Audio_FindVoice(static_cast<int32_t>(id))->Source())->gain,
        0.5f);
    // This form takes the gain alone. audio_set_master_gain below takes a listener index in front
    // of it, and both end in the same listener gain.
    CallBuiltin("audio_master_gain", Reals({0}));
    EXPECT_EQ(alcGetCurrentContext()->listenerGain, 0.0f);
    // A gain past the float range, or infinite, is the largest float in the record and on the device.
    for (const double gain : {1e300, HUGE_VAL}) {
        CallBuiltin("audio_set_master_gain", Reals({0, gain}));
        EXPECT_EQ(CallBuiltinNumber("audio_get_master_gain", Reals({0})), std::numeric_limits<float>::max());
        EXPECT_EQ(alcGetCurrentContext()->listenerGain, std::numeric_limits<float>::max());
        // Goes back to 0 between the turns. Without this, the largest float left by 1e300 would
        // satisfy the device check for HUGE_VAL even if the second call had done nothing.
        CallBuiltin("audio_master_gain", Reals({0}));
    }
    CallBuiltin("audio_stop_sound", {Real(id)});
    // A stopped voice's id may still be asked about; it answers 0 and raises no error.
    EXPECT_EQ(CallBuiltinNumber("audio_is_playing", {Real(id)}), 0.0);
}

TEST_F(AudioBuiltins, NoAudioAnswersUndefinedButTheSystemIsThere) {
    // Set before Start, so that the audio system comes up with the setting already in force.
    g_RunnerSettings.noAudio = true;
    Start();
    testing::internal::CaptureStdout();
    EXPECT_EQ(RValue_GetKind(CallBuiltin("audio_play_sound", Reals({0, 0, 0})).get()), RVK_UNDEFINED);
    EXPECT_EQ(RValue_GetKind(CallBuiltin("audio_music_is_playing").get()), RVK_UNDEFINED);
    // The capture spans just the two calls above, which must be skipped without printing a
    // message.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Both still answer true, so a script that waits for the audio system before it goes on is not
    // held up under -noaudio.
    EXPECT_EQ(CallBuiltin("audio_system_is_available")->val, 1.0);
    EXPECT_EQ(CallBuiltin("audio_system_is_initialised")->val, 1.0);
    // Undefined is not the answer of every built-in in this mode: these two still give numbers,
    // and no sound counts as playable.
    EXPECT_EQ(CallBuiltinNumber("audio_sound_is_playable", Reals({0})), 0.0);
    EXPECT_EQ(RValue_GetKind(CallBuiltin("audio_stop_recording", Reals({0})).get()), RVK_NUMBER);
}

TEST_F(AudioBuiltins, DebugAssignsTheOverlayWord) {
    Start();
    g_DebugOverlayFlags = DEBUG_OVERLAY_ON | DEBUG_OVERLAY_AUDIO; // -debug and -audiodebug
    CallBuiltin("audio_debug", {testvalues::Bool(1)});
    // audio_debug replaces the whole word instead of switching its own bit. DEBUG_OVERLAY_ON was
    // set before the call and is gone after it, and passing false then leaves 0.
    EXPECT_EQ(g_DebugOverlayFlags, uint32_t{DEBUG_OVERLAY_AUDIO});
    CallBuiltin("audio_debug", {testvalues::Bool(0)});
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
}

} // namespace

// The members a parameter struct is read by: an emitter other than -1 plays on it and hides
// "position"; a position struct places the sound with its falloff; members of other kinds (a string
// listener mask, a string gain) keep their defaults; numbers are truncated where an integer is wanted.
TEST_F(AudioBuiltins, PlayParametersFromAStruct) {
    Start();
    // The first case names emitter 0 and compares the resolved pointer with the table's entry, so
    // it has to exist.
    ASSERT_EQ(Audio_CreateEmitter(), 0);
    // Two of the cases share this struct. It sits in slot 21, the parameter structs of the loop
    // take 22 to 24 and the last two 25 and 26, so none pushes out another.
    QXObjectBase* place = NewStruct({{"x", 10}, {"y", -20}, {"z", 3}, {"falloff_ref", 50}, {"falloff_max", 400},
                                     {"falloff_factor", 2}},
                                    21);
    struct Case {
        const char* name;
        bool withEmitter, withPosition;
    } cases[] = {{"emitter and position", true, true}, {"position alone", false, true}, {"neither", false, false}};
    for (int32_t i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        QXObjectBase* parameters =
            NewStruct({{"sound", 0}, {"priority", 7.9}, {"loop", 0.5}, {"offset", 1.25}, {"pitch", 2}}, 22 + i);
        // The emitter is added as an integer member and the position as an object, while the
        // members given to NewStruct are reals.
        if (c.withEmitter) parameters->AddInt("emitter", 0, 7);
        if (c.withPosition) parameters->AddObject("position", place, 7);
        // Both strings hold numbers that differ from the defaults. If they were converted, the
        // mask would be 3 and the gain 0.5, and the checks below would fail.
        parameters->AddString("listener_mask", "3", 7);
        parameters->AddString("gain", "0.5", 7);
        // A new record in each turn, so a value read in one case cannot make the next one pass.
        AudioPlayParams params;
        params.InitFromStruct(parameters);
        EXPECT_EQ(params.soundId, 0);
        // 0 is a valid sound id, so the pointer is what tells a sound that was found from none.
        EXPECT_NE(params.sound, nullptr);
        // The priority keeps its fraction, and a loop of 0.5 counts as true, so it is not cut down
        // to 0 first.
        EXPECT_FLOAT_EQ(params.priority, 7.9f);
        EXPECT_TRUE(params.loop);
        EXPECT_FLOAT_EQ(params.offset, 1.25f);
        EXPECT_FLOAT_EQ(params.pitch, 2.0f);
        EXPECT_FLOAT_EQ(params.gain, 1.0f) << "a string keeps the default";
        EXPECT_EQ(params.listenerMask, 1) << "a string keeps the default";
        if (c.withEmitter) {
            EXPECT_EQ(params.kind, AUDIO_PLAY_ON_EMITTER);
            EXPECT_EQ(params.emitterIndex, 0);
            EXPECT_EQ(params.emitter, g_Emitters.Get(0));
            EXPECT_FLOAT_EQ(params.position.x, 0.0f) << "the emitter hides the position";
        } else if (c.withPosition) {
            EXPECT_EQ(params.kind, AUDIO_PLAY_AT);
            const AudioPositionParams& p = params.position;
            // Compared as one list, so a failure prints all six values together.
            EXPECT_EQ((std::vector<float>{p.x, p.y, p.z, p.falloffReference, p.falloffMaximum, p.falloffFactor}),
                      (std::vector<float>{10, -20, 3, 50, 400, 2}));
        } else {
            EXPECT_EQ(params.kind, AUDIO_PLAY_PLAIN);
        }
    }
    // 4294967301 is 2^32 + 5, so its low 32 bits are 5; limiting it to the largest 32-bit value
    // would give something else.
    QXObjectBase* masked = NewStruct({{"sound", 0}, {"listener_mask", 4294967301.0}}, 25);
    AudioPlayParams params;
    params.InitFromStruct(masked);
    EXPECT_EQ(params.listenerMask, 5) << "the low 32 bits of a number";
    // One value for each end of the range: each goes to the largest float of its own sign, and a
    // negative pitch is not refused at this stage.
    QXObjectBase* loud = NewStruct({{"sound", 0}, {"gain", 1e300}, {"pitch", -1e300}}, 26);
    params.InitFromStruct(loud);
    EXPECT_EQ(params.gain, std::numeric_limits<float>::max()) << "past the float range: its largest float";
    EXPECT_EQ(params.pitch, -std::numeric_limits<float>::max());
    // The record still holds the sound of the struct read before, so a null sound afterwards shows
    // that a null struct resets the record and does not leave it as it was.
    params.InitFromStruct(nullptr);
    EXPECT_EQ(params.sound, nullptr);
    EXPECT_EQ(params.listenerMask, 1);
}
