// A world for playback tests: sequences and objects from writer-made SEQN and OBJT chunks, a current
// room whose sequence elements get their instances through the layer hooks, a game clock at a set
// rate, event code that logs (support/logged_events.h) and an audio stand-in that records its calls.
#pragma once

#include "base/data/data_chunks.h"
#include "base/time/game_clock.h"
#include "datawin/image.h"
#include "datawin/object_chunk.h"
#include "datawin/sequence_chunks.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "instance/instances/object_load.h"
#include "instance/instances/room_instances.h"
#include "room/layers/layer.h"
#include "room/layers/layer_element_hooks.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/code_error.h"
#include "sequence/layers/sequence_layer_hooks.h"
#include "sequence/objects/sequence_data.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/playback/sequence_events.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/playback/sequence_playback.h"
#include "sequence/playback/sequence_resources.h"
#include "sequence/playback/track_eval_node.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_track.h"
#include "sprite/sprite_table.h"
#include "support/logged_events.h"
#include "support/sequence_world.h"

#include <bit>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace seqplay {

// Key words are raw 32-bit values, so a float travels as its bit pattern: Bits(1.0f) is
// 0x3F800000. A plain conversion would give 1, and 0.5f would turn into 0.
inline uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

inline SequenceKeyframeInfo Frame(float frame, float length, std::vector<SequenceKeyInfo> channels,
                                  uint32_t stretch = 0) {
    // A key in the tests covers frame up to frame + length: Frame(10, 10, ...) starts at 10 and
    // ends at 20. The stretch stays 0 unless given, while RealTrack passes 1 by default.
    SequenceKeyframeInfo keyframe;
    keyframe.frame = frame;
    keyframe.length = length;
    keyframe.stretch = stretch;
    keyframe.channels = std::move(channels);
    return keyframe;
}

inline SequenceKeyInfo Words(int32_t channel, std::vector<uint32_t> words) {
    // What the words mean depends on the type of the track that holds the key. The tests put an
    // object index in an instance key, a sprite index in a graphic key and three words in a real
    // key.
    SequenceKeyInfo key;
    key.channel = channel;
    key.words = std::move(words);
    return key;
}

// A plain real key: value, no curve.
inline SequenceKeyInfo RealKey(int32_t channel, float value) {
    return Words(channel, {Bits(value), 0, 0xFFFFFFFFu});
}

inline SequenceKeyInfo MessageKey(std::vector<std::string> texts) {
    // Only the texts are filled in; channel and words keep the defaults of SequenceKeyInfo.
    SequenceKeyInfo key;
    key.events = std::move(texts);
    return key;
}

inline SequenceTrackInfo Track(const char* typeName, const char* name,
                               std::vector<SequenceKeyframeInfo> keyframes = {},
                               std::vector<SequenceTrackInfo> subTracks = {}) {
    // The type name picks the kind of track, so it must be spelt as the loader knows it, such as
    // "KVRealTrack". Sub type, interpolation and tags keep their defaults; a caller sets them on
    // the returned value before the sequence is loaded.
    SequenceTrackInfo track;
    track.typeName = typeName;
    track.name = name;
    track.keyframes = std::move(keyframes);
    track.subTracks = std::move(subTracks);
    return track;
}

// A real parameter track of the sub type with one keyframe per (frame, values) entry, linear.
inline SequenceTrackInfo RealTrack(const char* name, int32_t subType,
                                   std::vector<std::pair<float, std::vector<float>>> keys, float length = 1,
                                   uint32_t stretch = 1) {
    std::vector<SequenceKeyframeInfo> keyframes;
    for (const auto& [frame, values] : keys) {
        std::vector<SequenceKeyInfo> channels;
        // The place of a value in its list is its channel number. The entry {0, {20, 8}} becomes
        // one keyframe at frame 0 with 20 on channel 0 and 8 on channel 1.
        for (size_t c = 0; c < values.size(); ++c)
            channels.push_back(RealKey(static_cast<int32_t>(c), values[c]));
        keyframes.push_back(Frame(frame, length, channels, stretch));
    }
    SequenceTrackInfo track = Track("KVRealTrack", name, keyframes);
    track.subType = subType;
    track.interpolation = 1;
    return track;
}

// A sequence of the given length playing one frame per update at 30 frames per second.
inline SequenceInfo Sequence(int32_t loopMode, float length, std::vector<SequenceTrackInfo> tracks = {}) {
    SequenceInfo sequence;
    sequence.name = "seq";
    sequence.loopMode = loopMode;
    // The step of one frame per update also rests on the clock, which SetUp sets to 30: 30 / 30 =
    // 1. A sequence given 60 here moves two frames per update.
    sequence.playbackSpeed = 30;
    sequence.playbackSpeedType = 0;
    sequence.length = length;
    sequence.tracks = std::move(tracks);
    return sequence;
}

// Hangs leaf under a chain of depth group tracks that starts at top, each the one sub-track of the one
// above: a tree nested far deeper than a walk taking native stack per level could follow. Answers the
// lowest group.
inline CSequenceBaseTrack* NestUnderGroups(CSequenceBaseTrack* top, CSequenceBaseTrack* leaf, int32_t depth) {
    CSequenceBaseTrack* parent = top;
    // Counting starts at 1 because top is itself the first level. A depth of 3 adds two groups
    // below top and puts leaf under the second; a depth of 1 or less adds none and puts leaf
    // straight under top.
    for (int32_t level = 1; level < depth; ++level) {
        CSequenceBaseTrack* child = Track_New(TRACK_GROUP);
        parent->subTracks.Add(parent, child);
        parent = child;
    }
    parent->subTracks.Add(parent, leaf);
    return parent;
}

// The audio stand-in: emitters from 100, voices from 1000, every call logged.
struct AudioRecord {
    // Lines in the order of the calls, such as "play 1000 sound 3 on 100 loop". Free, play, seek,
    // stop, pause and resume add a line; creating an emitter, asking about one and setting gain,
    // pitch or position do not.
    std::vector<std::string> calls;
    std::map<int32_t, bool> emitters; // id -> alive
    std::map<int32_t, bool> paused;   // voice -> paused
    int32_t nextEmitter = 100;
    int32_t nextVoice = 1000;
    // The last values set, whichever emitter they were for. Gain and pitch begin at -1, so a test
    // can tell an untouched record from one set to an ordinary value.
    float gain = -1, pitch = -1, x = 0, y = 0;
};

inline AudioRecord& Audio() {
    // The callbacks in RecordAudio capture nothing and reach their state through this one static
    // record. It outlives each test, so it has to be reset between them.
    static AudioRecord record;
    return record;
}

inline void RecordAudio() {
    // A fresh record also restarts the ids at 100 and 1000, which lets a test expect exact numbers
    // in the log whatever ran before it.
    Audio() = AudioRecord{};
    SequenceAudio& audio = Sequence_Audio();
    audio.createEmitter = [] {
        const int32_t id = Audio().nextEmitter++;
        Audio().emitters[id] = true;
        return id;
    };
    // The count is asked first because operator[] on a map would add an entry for an unknown id.
    audio.emitterExists = [](int32_t id) { return Audio().emitters.count(id) != 0 && Audio().emitters[id]; };
    audio.emitterFree = [](int32_t id) {
        // The id stays in the map as dead rather than being erased. It is not handed out again
        // either, as nextEmitter only counts up.
        Audio().emitters[id] = false;
        Audio().calls.push_back("free " + std::to_string(id));
    };
    audio.playOnEmitter = [](int32_t emitter, int32_t sound, bool loop) {
        // The voice gets no entry in paused until it is paused or resumed; isPaused answers false
        // for it meanwhile. Whether the emitter is alive is not checked here.
        const int32_t voice = Audio().nextVoice++;
        Audio().calls.push_back("play " + std::to_string(voice) + " sound " + std::to_string(sound) + " on " +
                                std::to_string(emitter) + (loop ? " loop" : ""));
        return voice;
    };
    audio.setTrackPosition = [](int32_t voice, double seconds) {
        char text[64];
        // Three fixed decimals give a text that can be compared exactly: half a second on voice
        // 1000 reads "seek 1000 0.500".
        std::snprintf(text, sizeof text, "seek %d %.3f", voice, seconds);
        Audio().calls.push_back(text);
    };
    audio.stop = [](int32_t voice) { Audio().calls.push_back("stop " + std::to_string(voice)); };
    audio.pause = [](int32_t voice) {
        Audio().paused[voice] = true;
        Audio().calls.push_back("pause " + std::to_string(voice));
    };
    audio.resume = [](int32_t voice) {
        Audio().paused[voice] = false;
        Audio().calls.push_back("resume " + std::to_string(voice));
    };
    audio.isPaused = [](int32_t voice) { return Audio().paused.count(voice) != 0 && Audio().paused[voice]; };
    audio.setEmitterGain = [](int32_t, float gain) { Audio().gain = gain; };
    audio.setEmitterPitch = [](int32_t, float pitch) { Audio().pitch = pitch; };
    audio.setEmitterPosition = [](int32_t, float x, float y, float) {
        Audio().x = x;
        Audio().y = y;
    };
}

// Fixture for tests that play sequences. A test calls Load first, then Play for each element, then
// Update to move the heads, and reads the outcome through InstanceOf. Much of the state behind it
// is global, so whatever SetUp installs has to be undone in TearDown, or it would leak into the
// next test of the same process.
class PlaybackWorld : public seqtest::SequenceWorld {
  protected:
    void SetUp() override {
        seqtest::SequenceWorld::SetUp();
        world::UseCodeTable();
        world::ResetLog();
        // Load writes the object chunk for the same version, 17. Change both together, so that the
        // bytes are read by the layout they were written in.
        g_LoadedGame.bytecodeVersion = 17;
        g_LoadedGame.newerLayout = true;
        m_room = std::make_unique<CRoom>();
        Run_SetCurrentRoom(m_room.get());
        Sequence_InstallLayerHooks();
        Sequence_ResetResourceServices();
        RecordAudio();
        GameClock_SetFps(30);
    }

    void TearDown() override {
        // The room is destroyed while the layer hooks and the object and sprite tables still
        // stand. The current-room pointer is cleared straight after, before any other teardown
        // step runs.
        m_room.reset();
        Run_SetCurrentRoom(nullptr);
        Instance_DeleteAll();
        Sequence_ClearPendingEvents();
        Sequence_ClearSpriteEvents();
        Sequence_ResetResourceServices();
        Layer_SetElementHooks(LayerElementHooks{});
        ObjectLists_Free();
        Object_Free();
        Sprite_Free();
        world::ResetLog();
        world::StopUsingCodeTable();
        GameClock_SetFps(0);
        g_LoadedGame = LoadedGame{};
        g_CodeErrorsMuted = false;
        seqtest::SequenceWorld::TearDown();
    }

    // Loads the sequences (ids from 0) and the objects; false after a load fault.
    bool Load(const std::vector<SequenceInfo>& sequences, const std::vector<ObjectInfo>& objects = {}) {
        CDataWinWriter writer;
        DataWin_WriteSequences(writer, sequences);
        // Without objects no OBJT chunk is written, so Object_Load is not called and the lists
        // below are not built.
        if (!objects.empty()) DataWin_WriteObjects(writer, objects, 17);
        m_image = DataWin_ToImage(writer.Finish());
        Chunk_Walk(*m_image, [](uint32_t tag, uint32_t, CDataReader& body) {
            if (tag == ChunkTag("SEQN")) Sequence_LoadChunk(body);
            if (tag == ChunkTag("OBJT")) Object_Load(body);
        });
        // The lists are built once the walk is over, when the objects have been read. A failure
        // here marks the test as failed but does not change the answer, which depends on the image
        // alone.
        if (!objects.empty()) {
            EXPECT_TRUE(ObjectLists_Build());
        }
        return !m_image->Failed();
    }

    CLayer* PlayLayer() {
        // Made on first use, so every element a test plays shares one layer. The pointer is not
        // cleared in TearDown; the test framework builds a new fixture object for each test, which
        // starts at null again.
        if (m_layer == nullptr) m_layer = CLayerManager::AddLayer(m_room.get(), 0, "play");
        return m_layer;
    }

    // A sequence element of the sequence on the play layer, with its instance.
    CSequenceLayerElement* Play(int32_t sequenceIndex) {
        CSequenceLayerElement* element = CLayerManager::NewSequenceElement();
        // The index is set before the element joins the layer, so whatever runs on joining already
        // finds the sequence named.
        element->sequenceIndex = sequenceIndex;
        CLayerManager::AddNewElement(m_room.get(), PlayLayer(), element, true);
        return element;
    }

    static CSequenceInstance* InstanceOf(const CSequenceLayerElement* element) {
        return CSequenceManager::GetInstance(element->instanceIndex);
    }

    void Update() { CSequenceManager::Update(m_room.get()); }

    std::unique_ptr<CRoom> m_room;
    CLayer* m_layer = nullptr;
    std::unique_ptr<CDataImage> m_image;
};

} // namespace seqplay
