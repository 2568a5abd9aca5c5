// The whole engine with every kind of thread it starts busy at once, built under ThreadSanitizer
// (scripts/test). A game made for it with the data file writer is played by the process entry, as the
// executable plays a game, for Frames() frames: music streams and a sync group plays, an audio group
// loads and unloads, short sounds play and stop with listener masks, an emitter plays and a recording
// runs on the headless audio devices, a video plays to a surface, HTTP requests go to a server of this
// program on 127.0.0.1, buffers are saved and loaded asynchronously, ds maps are encoded to JSON and back
// and JSON trees are parsed, printed and released on a job worker, arrays are left for the collector's
// thread, and the mouse makes gestures (each with a ds map made and destroyed). Every so often the game
// shows a message while a debugger, connected from a thread of this program, queries the game through
// the "Debugger Thread". At the end the game writes what it saw into an ini file, which the test reads.
#include "datawin/assembler.h"
#include "datawin/audio_chunks.h"
#include "datawin/code_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/name_chunks.h"
#include "datawin/object_chunk.h"
#include "datawin/png_image.h"
#include "datawin/room_chunk.h"
#include "datawin/sprite_chunk.h"
#include "datawin/texture_chunks.h"
#include "datawin/writer.h"
#include "debug/link/debug_client.h"
#include "io/net/test_http_server.h"
#include "loader/game_options.h"
#include "platform/window/dialog.h"
#include "runner/errors/error_dialog.h"
#include "runner/functions/kvl_functions.h"
#include "runner/run/process_entry.h"
#include "runtime/registries/code_function.h"
#include "support/ogg_files.h"
#include "support/scoped_variable.h"
#include "support/sound_file.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The suppressions of the libraries that are not instrumented, whoever runs the program.
extern "C" const char* __tsan_default_options() {
    return "suppressions=" THREAD_GAME_SUPPRESSIONS;
}

namespace {

namespace fs = std::filesystem;

// Enough frames for every thread to meet the main thread many times (THREAD_GAME_FRAMES sets another
// count); the game runs unpaced.
int Frames() {
    const char* frames = std::getenv("THREAD_GAME_FRAMES");
    return frames != nullptr && std::atoi(frames) > 0 ? std::atoi(frames) : 2000;
}
constexpr int kWidth = 320, kHeight = 240;

// Byte code listings of expressions: each leaves one value on the stack.
class Listing {
  public:
    explicit Listing(CDataWinWriter& writer) : m_writer(writer) {}

    std::string Num(double value) const {
        std::ostringstream text;
        text.precision(17);
        text << "push.d " << value << "\nconv.d.v\n";
        return text.str();
    }
    std::string Str(const std::string& text) const {
        return "push.s " + std::to_string(m_writer.TextIndex(text)) + "\nconv.s.v\n";
    }
    // The controller's variable, or the built-in async_load.
    static std::string Var(const std::string& name) {
        return (name == "async_load" ? "push.v builtin." : "push.v self.") + name + "\n";
    }
    static std::string Call(const std::string& name, const std::vector<std::string>& arguments) {
        std::string text;
        for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument)
            text += *argument;
        return text + "call " + name + " " + std::to_string(arguments.size()) + "\n";
    }
    static std::string Set(const std::string& name, const std::string& value) {
        return value + "pop.v.v self." + name + "\n";
    }
    static std::string Do(const std::string& value) { return value + "popz.v\n"; }
    std::string Add(const std::string& name, double amount) const {
        return Set(name, Var(name) + Num(amount) + "add.v.v\n");
    }
    // body when frame mod period is phase.
    std::string Every(int period, int phase, const std::string& body) {
        return When(Var("frame") + Num(period) + "mod.v.v\n" + Num(phase) + "set.v.v eq\n", body);
    }
    // body when the comparison (a bool on the stack) holds.
    std::string When(const std::string& comparison, const std::string& body) {
        const std::string label = "skip" + std::to_string(m_labels++);
        return comparison + "bf " + label + "\n" + body + label + ":\n";
    }

  private:
    CDataWinWriter& m_writer;
    int m_labels = 0;
};

// A JSON text with more members than the release takes in one slice.
std::string WideJson() {
    std::string text = "{\"name\":\"threads\",\"list\":[";
    for (int i = 0; i < 200; ++i)
        text += (i > 0 ? "," : "") + std::to_string(i);
    text += "],\"nested\":{";
    for (int i = 0; i < 100; ++i)
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i * 3);
    return text + "}}";
}

struct GameCode {
    std::string create, step, draw, http, saveLoad, recording, gesture, gameEnd;
};

GameCode Code(Listing& l, const std::string& url) {
    GameCode code;
    code.create =
        l.Set("frame", l.Num(0)) + l.Set("voice", l.Num(-1)) + l.Set("garbage", l.Num(0)) +
        l.Set("http", l.Num(0)) + l.Set("requests", l.Num(0)) + l.Set("saveload", l.Num(0)) +
        l.Set("recorded", l.Num(0)) + l.Set("gestures", l.Num(0)) + l.Set("dialogs", l.Num(0)) +
        l.Set("videoframes", l.Num(0)) +
        l.Set("stream", l.Call("audio_create_stream", {l.Str("music.ogg")})) +
        l.Set("music", l.Call("audio_play_sound", {l.Var("stream"), l.Num(10), l.Num(1)})) +
        l.Set("sync", l.Call("audio_create_sync_group", {l.Num(1)})) +
        l.Do(l.Call("audio_play_in_sync_group", {l.Var("sync"), l.Num(2), l.Num(0), l.Num(0)})) +
        l.Do(l.Call("audio_play_in_sync_group", {l.Var("sync"), l.Num(1), l.Num(0), l.Num(0)})) +
        l.Do(l.Call("audio_start_sync_group", {l.Var("sync")})) +
        l.Do(l.Call("audio_group_load", {l.Num(1)})) + l.Set("emitter", l.Call("audio_emitter_create", {})) +
        l.Do(l.Call("audio_get_recorder_count", {})) +
        l.Set("record", l.Call("audio_start_recording", {l.Num(0)})) +
        l.Do(l.Call("video_open", {l.Str("clip.webm")})) + l.Do(l.Call("video_enable_loop", {l.Num(1)})) +
        l.Set("saved", l.Call("buffer_create", {l.Num(4096), l.Num(1), l.Num(1)})) +
        l.Set("loaded", l.Call("buffer_create", {l.Num(16), l.Num(1), l.Num(1)})) + "exit.i\n";

    code.step =
        l.Add("frame", 1) +
        // Short sounds with listener masks, stopped two frames later.
        l.Every(4, 0,
                l.Set("voice", l.Call("audio_play_sound", {l.Num(0), l.Num(1), l.Num(0), l.Num(1), l.Num(0),
                                                           l.Num(1), l.Num(1)})) +
                    l.Do(l.Call("audio_sound_set_listener_mask", {l.Var("voice"), l.Num(3)}))) +
        l.Every(4, 2, l.Do(l.Call("audio_stop_sound", {l.Var("voice")}))) +
        l.Every(16, 8, l.Do(l.Call("audio_set_listener_mask", {l.Num(1)}))) +
        l.Every(6, 1,
                l.Do(l.Call("audio_emitter_position", {l.Var("emitter"), l.Num(50), l.Num(0), l.Num(0)})) +
                    l.Do(l.Call("audio_play_sound_on", {l.Var("emitter"), l.Num(0), l.Num(0), l.Num(1)}))) +
        // The audio group loads and unloads; the sync group and the music stream start again.
        l.Every(90, 45, l.Do(l.Call("audio_group_unload", {l.Num(1)}))) +
        l.Every(90, 0, l.Do(l.Call("audio_group_load", {l.Num(1)}))) +
        l.Every(150, 75,
                l.Do(l.Call("audio_destroy_sync_group", {l.Var("sync")})) +
                    l.Set("sync", l.Call("audio_create_sync_group", {l.Num(1)})) +
                    l.Do(l.Call("audio_play_in_sync_group", {l.Var("sync"), l.Num(2), l.Num(0), l.Num(0)})) +
                    l.Do(l.Call("audio_play_in_sync_group", {l.Var("sync"), l.Num(4), l.Num(0), l.Num(0)})) +
                    l.Do(l.Call("audio_start_sync_group", {l.Var("sync")}))) +
        l.Every(200, 100,
                l.Do(l.Call("audio_stop_sound", {l.Var("music")})) +
                    l.Do(l.Call("audio_destroy_stream", {l.Var("stream")})) +
                    l.Set("stream", l.Call("audio_create_stream", {l.Str("music.ogg")})) +
                    l.Set("music", l.Call("audio_play_sound", {l.Var("stream"), l.Num(10), l.Num(1)}))) +
        // While their threads decode: the music seeks, the sync group pauses and resumes, the loading
        // group is asked its progress and its sound's length, and the recording stops and starts again.
        l.Every(10, 5, l.Do(l.Call("audio_sound_set_track_position", {l.Var("music"), l.Num(1.5)}))) +
        l.Do(l.Call("audio_sound_get_track_position", {l.Var("music")})) +
        l.Do(l.Call("audio_sync_group_get_track_pos", {l.Var("sync")})) +
        l.Every(30, 10, l.Do(l.Call("audio_pause_sync_group", {l.Var("sync")}))) +
        l.Every(30, 20, l.Do(l.Call("audio_resume_sync_group", {l.Var("sync")}))) +
        l.Do(l.Call("audio_group_load_progress", {l.Num(1)})) +
        l.Do(l.Call("audio_sound_length", {l.Num(3)})) +
        l.Every(100, 50, l.Do(l.Call("audio_stop_recording", {l.Var("record")}))) +
        l.Every(100, 60, l.Set("record", l.Call("audio_start_recording", {l.Num(0)}))) +
        // The video pauses, resumes and is asked its position while its thread decodes.
        l.Every(60, 30, l.Do(l.Call("video_pause", {}))) + l.Every(60, 40, l.Do(l.Call("video_resume", {}))) +
        l.Do(l.Call("video_get_position", {})) +
        // HTTP requests until the last frame; buffers saved alone and in a group, then loaded back.
        l.When(l.Var("frame") + l.Num(Frames()) + "set.v.v lt\n",
               l.Every(8, 3, l.Do(l.Call("http_get", {l.Str(url)})) + l.Add("requests", 1)) +
                   l.Every(16, 7,
                           l.Do(l.Call("http_post_string", {l.Str(url), l.Str("frame=1&threads=all")})) +
                               l.Add("requests", 1))) +
        l.Every(12, 0,
                l.Do(l.Call("buffer_fill",
                            {l.Var("saved"), l.Num(0), l.Num(1), l.Var("frame"), l.Num(4096)})) +
                    l.Do(l.Call("buffer_save_async",
                                {l.Var("saved"), l.Str("slot.bin"), l.Num(0), l.Num(4096)}))) +
        l.Every(24, 18,
                l.Do(l.Call("buffer_async_group_begin", {l.Str("group")})) +
                    l.Do(l.Call("buffer_save_async",
                                {l.Var("saved"), l.Str("a.bin"), l.Num(0), l.Num(1024)})) +
                    l.Do(l.Call("buffer_save_async",
                                {l.Var("saved"), l.Str("b.bin"), l.Num(1024), l.Num(1024)})) +
                    l.Do(l.Call("buffer_async_group_end", {}))) +
        l.Every(
            12,
            6, l.Do(l.Call("buffer_load_async", {l.Var("loaded"), l.Str("slot.bin"), l.Num(0), l.Num(-1)}))) +
        // A ds map to JSON and back; a wide tree parsed and printed (its json-c tree released off the
        // main thread).
        l.Set("map", l.Call("ds_map_create", {})) +
        l.Do(l.Call("ds_map_add", {l.Var("map"), l.Str("frame"), l.Var("frame")})) +
        l.Do(l.Call("ds_map_add", {l.Var("map"), l.Str("name"), l.Str("thread game")})) +
        l.Set("text", l.Call("json_encode", {l.Var("map")})) +
        l.Do(l.Call("ds_map_destroy", {l.Var("map")})) +
        l.Set("map", l.Call("json_decode", {l.Var("text")})) +
        l.Do(l.Call("ds_map_destroy", {l.Var("map")})) +
        l.Set("tree", l.Call("json_parse", {l.Str(WideJson())})) +
        l.Set("text", l.Call("json_stringify", {l.Var("tree")})) +
        // Work for the collector: arrays that nothing keeps past the next frame.
        l.Set("garbage", l.Call("array_create", {l.Num(64), l.Var("tree")})) +
        l.Do(l.Call("array_create", {l.Num(32), l.Var("garbage")})) +
        // A message box while the debugger queries the game.
        l.Every(250, 125, l.Add("dialogs", 1) + l.Do(l.Call("show_message", {l.Str("threads")}))) +
        // The end, once every request has its result: a request thread is joined when its result comes.
        l.When(l.Var("frame") + l.Num(Frames()) + "set.v.v ge\n",
               l.When(l.Var("http") + l.Var("requests") + "set.v.v ge\n",
                      l.Do(l.Call("audio_stop_recording", {l.Var("record")})) +
                          l.Do(l.Call("video_close", {})) + l.Do(l.Call("game_end", {})))) +
        "exit.i\n";

    // The video plays into its surface; the sprite, whose page a job worker decodes when it is first
    // drawn, is drawn now and then (drawing every frame would double the frame's time on the software
    // renderer under the sanitizer).
    code.draw = l.Set("video", l.Call("video_draw", {})) +
                l.When(l.Call("array_get", {l.Var("video"), l.Num(0)}) + l.Num(0) + "set.v.v eq\n",
                       l.Add("videoframes", 1)) +
                l.Every(50, 1, l.Do(l.Call("draw_sprite", {l.Num(0), l.Num(0), l.Num(160), l.Num(120)}))) +
                "exit.i\n";
    code.http = l.When(l.Call("ds_map_find_value", {l.Var("async_load"), l.Str("status")}) + l.Num(1) +
                           "set.v.v ne\n",
                       l.Add("http", 1)) +
                "exit.i\n";
    code.saveLoad = l.Add("saveload", 1) + "exit.i\n";
    code.recording = l.Add("recorded", 1) + "exit.i\n";
    code.gesture = l.Add("gestures", 1) + "exit.i\n";
    std::string end = l.Do(l.Call("ini_open", {l.Str("threads.ini")}));
    for (const char* name :
         {"frame", "http", "requests", "saveload", "recorded", "gestures", "dialogs", "videoframes"})
        end += l.Do(l.Call("ini_write_real", {l.Str("seen"), l.Str(name), l.Var(name)}));
    // The collector's finished passes, each of which handed what it swept to the collector's thread.
    end += l.Do(l.Call("ini_write_real",
                       {l.Str("seen"), l.Str("passes"),
                        l.Call("variable_struct_get", {l.Call("gc_get_stats", {}), l.Str("gc_frame")})}));
    code.gameEnd = end + l.Do(l.Call("ini_close", {})) + "exit.i\n";
    return code;
}

std::vector<uint8_t> SpritePage() {
    std::vector<uint8_t> pixels(32 * 32 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = static_cast<uint8_t>(i), pixels[i + 1] = 128, pixels[i + 2] = 64, pixels[i + 3] = 255;
    return DataWin_EncodePngRgba(32, 32, pixels.data());
}

// The file positions of the references each name has in the code entries, whose first words lie at
// starts: what a FUNC or VARI chunk lists.
using NamedOffsets = std::vector<std::pair<std::string, uint32_t>>;
std::map<std::string, std::vector<uint32_t>> References(const std::vector<AssembledCode>& assembled,
                                                        const std::vector<uint32_t>& starts,
                                                        NamedOffsets AssembledCode::*list) {
    std::map<std::string, std::vector<uint32_t>> references;
    for (size_t i = 0; i < assembled.size(); ++i)
        for (const auto& [name, offset] : assembled[i].*list)
            references[name].push_back(starts[i] + offset);
    return references;
}

std::vector<uint8_t> Game(const std::string& url, const std::vector<uint8_t>& hit,
                          const std::vector<uint8_t>& loop) {
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.gameName = header.displayName = "ThreadGame";
    header.roomOrder = {0};
    header.lastInstanceId = 100001;
    header.width = kWidth, header.height = kHeight;
    DataWin_WriteGeneralHeader(w, header);
    OptionsInfo options;
    options.bits = OPTION_AUDIO;
    DataWin_WriteOptions(w, options);
    DataWin_WriteSounds(w, {{false, "snd_hit", 101, "hit.wav", 1.0f, 0, 0},
                            {false, "snd_music", 1, "music.ogg", 1.0f, 0, 0},
                            {false, "snd_loop", 102, "loop.ogg", 1.0f, 0, 1},
                            {false, "snd_group_hit", 101, "group_hit.wav", 1.0f, 1, 0},
                            {false, "snd_group_loop", 102, "group_loop.ogg", 1.0f, 1, 1}});
    DataWin_WriteAudioGroups(w, {"audiogroup_default", "audiogroup_extra"});
    const std::vector<uint32_t> entries =
        DataWin_WriteTexturePageEntries(w, {{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, 0}});
    DataWin_WriteSprites(w, {DataWin_SquareSprite("spr_square", 32, entries[0])}, true);

    Listing listing(w);
    // The assembler finds built-ins by name: registered as the header pass registers them, and let go
    // again before the game registers its own. The calls are bound at load through the FUNC chunk, as a
    // game's are.
    InitKVLFunctions();
    const GameCode code = Code(listing, url);
    std::vector<CodeEntryInfo> codes;
    std::vector<AssembledCode> assembled;
    for (const std::string* source : {&code.create, &code.step, &code.draw, &code.http, &code.saveLoad,
                                      &code.recording, &code.gesture, &code.gameEnd}) {
        assembled.push_back(DataWin_Assemble(*source));
        CodeEntryInfo entry;
        entry.name = "threads_" + std::to_string(codes.size());
        entry.words = assembled.back().words;
        entry.localsCount = 1;
        codes.push_back(entry);
    }
    Function_FreeTable();
    const std::vector<uint32_t> starts = DataWin_WriteCode(w, codes, header.bytecodeVersion);
    std::vector<FunctionEntry> functions;
    for (const auto& [name, references] : References(assembled, starts, &AssembledCode::calls))
        functions.push_back({name, references});
    std::vector<VariableEntry> variables;
    for (const auto& [name, references] : References(assembled, starts, &AssembledCode::variables))
        variables.push_back({name, -1, -1, references});
    DataWin_WriteVariables(w, 0, static_cast<uint32_t>(variables.size()), 1, variables);
    DataWin_WriteFunctions(w, functions, {});
    ObjectInfo controller;
    controller.name = "obj_threads";
    // Create, Step, Draw, HTTP, Save-Load and audio group, Audio Recording, global tap and drag start,
    // Game End.
    controller.events = {{0, 0, 0},  {3, 0, 1},   {8, 0, 2},   {7, 62, 3}, {7, 72, 4},
                         {7, 73, 5}, {13, 64, 6}, {13, 66, 6}, {7, 3, 7}};
    DataWin_WriteObjects(w, {controller}, header.bytecodeVersion);
    RoomInfo room;
    room.name = "rm_threads";
    room.version = 2;
    room.width = kWidth, room.height = kHeight;
    // Unpaced: every frame follows the last at once.
    room.speed = 10000;
    RoomInstanceInfo placed;
    placed.objectIndex = 0;
    placed.id = 100001;
    room.instances = {placed};
    RoomLayerInfo layer;
    layer.id = 1, layer.type = ROOM_LAYER_INSTANCES, layer.depth = 0;
    layer.instances = {placed.id};
    room.layers = {layer};
    DataWin_WriteRooms(w, {room}, header.bytecodeVersion);
    TexturePageInfo page;
    page.data = SpritePage();
    DataWin_WriteTexturePages(w, {page});
    DataWin_WriteAudioData(w, {hit, loop});
    return w.Finish();
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A free TCP port on 127.0.0.1 for the debugger link.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The debugger: connects once the game listens, then answers each message box the game shows with a
// round of queries, served by the "Debugger Thread" while the box holds the main thread.
class Debugger {
  public:
    explicit Debugger(int port)
        : m_watch(DataWin_Assemble("push.v inst.100001.frame\npush.d 8\nconv.d.v\nsite:\ncall 0 2\nret.v\n")),
          m_thread([this, port] { Run(port); }) {}
    ~Debugger() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // On the main thread, inside the message box: the queries run while it waits. A box shown before the
    // debugger has connected (a slow start) is counted apart.
    void ServeDialog() {
        std::unique_lock<std::mutex> hold(m_lock);
        if (!m_connected) {
            ++m_early;
            return;
        }
        m_dialogOpen = true;
        m_changed.notify_all();
        m_changed.wait_for(hold, std::chrono::seconds(30), [this] { return !m_dialogOpen || m_stop; });
        m_dialogOpen = false;
    }
    int Served() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_served;
    }
    int Early() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_early;
    }

  private:
    void Run(int port) {
        debugtest::DebugClient client;
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_stop) return;
            }
            if (client.Connect(port, nullptr)) break;
            client.Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        SetConnected();
        for (uint32_t round = 1;; ++round) {
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_changed.wait(hold, [this] { return m_dialogOpen || m_stop; });
                if (m_stop) return;
            }
            const bool answered = Queries(client, round);
            std::lock_guard<std::mutex> hold(m_lock);
            if (answered) ++m_served;
            m_dialogOpen = false;
            m_changed.notify_all();
        }
    }

    void SetConnected() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_connected = true;
    }

    // The status echo, then a batch: the running state, the controller instance, the first ds map, the
    // first buffer and a watch that makes an array of the controller's frame count (run by the
    // interpreter on the "Debugger Thread").
    bool Queries(debugtest::DebugClient& client, uint32_t round) const {
        for (int i = 0; i < 4; ++i) {
            std::vector<uint8_t> reply;
            if (!client.Exchange(1, debugtest::Words().U32(round).U32(0), &reply, nullptr)) return false;
            debugtest::Words batch;
            batch.U32(5);
            batch.U32(11).S32(0);                       // the running state
            batch.U32(7).U32(1).S32(100001);            // the controller
            batch.U32(13).U32(1).U32(1).U32(0).S32(0);  // ds map 0
            batch.U32(16).S32(1).S32(0).U32(0);         // buffer 0
            batch.U32(10).U32(1).U32(1).Block("frame"); // the watch: its code,
            batch.U32(static_cast<uint32_t>(m_watch.words.size() * 4)).Raw(m_watch.words);
            batch.U32(1).Block("frame").U32(1).U32(0).U32(0); // its variable, bound by name,
            batch.U32(1).Block("array_create").U32(1);        // its call, bound by name,
            batch.U32(static_cast<uint32_t>(m_watch.labels.at("site") + 4));
            batch.U32(0).U32(0); // no strings or locals
            if (!client.Exchange(19, batch, &reply, nullptr)) return false;
            const std::string text(reply.begin(), reply.end());
            if (text.find("Unable to evaluate") != std::string::npos) return false;
        }
        return true;
    }

    const AssembledCode m_watch;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_connected = false;
    bool m_dialogOpen = false;
    int m_served = 0;
    int m_early = 0;
    std::thread m_thread;
};

Debugger* g_debugger = nullptr;

// The dialogs headless: a message box holds the main thread while the debugger queries the game.
class DebuggedDialogs final : public DialogBackEnd {
  public:
    DialogOutcome ShowMessage(const std::string&, const std::string&) override {
        if (g_debugger != nullptr) g_debugger->ServeDialog();
        return DIALOG_ANSWERED;
    }
    DialogOutcome RunModal(const DialogRequest&, DialogAnswer* answer) override {
        answer->ok = true;
        return DIALOG_ANSWERED;
    }
    DialogOutcome StartModeless(const DialogRequest&) override { return DIALOG_UNAVAILABLE; }
    bool PollModeless(DialogAnswer*) override { return false; }
    DialogOutcome ChooseFile(const FileDialogRequest&, std::optional<std::string>*) override {
        return DIALOG_UNAVAILABLE;
    }
};

// A run-time error ends the game (Abort) and is kept for the test's message.
std::string g_error;
int AbortOnError(const char*, const char* text, const char* const*, int) {
    g_error = text;
    return 2;
}

// Mouse presses, drags and releases in the window, from a thread of their own as the window system's
// events arrive: taps and drags for the gesture events.
class Mouse {
  public:
    Mouse() : m_thread([this] { Run(); }) {}
    ~Mouse() {
        m_stop = true;
        m_thread.join();
    }

  private:
    static void Push(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = x, event.motion.y = y;
            event.motion.state = SDL_BUTTON_LMASK;
        } else {
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = x, event.button.y = y;
        }
        SDL_PushEvent(&event);
    }
    void Run() {
        for (int n = 0; !m_stop; ++n) {
            const int x = 40 + n % 200, y = 40 + n % 150;
            Push(SDL_MOUSEBUTTONDOWN, x, y);
            for (int step = 0; step < (n % 2 == 0 ? 1 : 6) && !m_stop; ++step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
                Push(SDL_MOUSEMOTION, x + step * 12, y + step * 6);
            }
            Push(SDL_MOUSEBUTTONUP, x, y);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The ini file's "seen" values.
std::map<std::string, double> ReadSeen(const fs::path& file) {
    std::map<std::string, double> seen;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string name = line.substr(0, equals), value = line.substr(equals + 1);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        seen[name] = std::atof(value.c_str() + value.find_first_not_of(" \""));
    }
    return seen;
}

TEST(ThreadGame, EveryThreadKindRunsBesideTheFrames) {
    const fs::path root = fs::temp_directory_path() / ("hc_thread_game_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path game = root / "game", data = root / "data";
    fs::create_directories(game);
    fs::create_directories(data);
    const ScopedVariable dataHome("XDG_DATA_HOME", data.c_str());

    const std::vector<uint8_t> hit = DataWin_MakeWav(1, 44100, 16, soundtest::Samples(8000));
    const std::vector<uint8_t> loop = oggtest::MakeOgg(2, 44100, 44100);
    WriteFile(game / "music.ogg", oggtest::MakeOgg(2, 44100, 3 * 44100));
    WriteFile(game / "audiogroup1.dat", DataWin_MakeAudioGroupFile({hit, oggtest::MakeOgg(1, 22050, 22050)}));
    const fs::path clip = game / "clip.webm";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=green:s=64x48:d=1:r=25 -f lavfi "
                           "-i sine=f=440:d=1 -c:v libvpx -c:a libvorbis -shortest '" +
                           clip.string() + "' < /dev/null")
                              .c_str()),
              0);

    TestHttpServer server([](int connection, const std::string&) {
        TestHttpServer::Send(connection, TestHttpServer::Response(200, "{\"answer\":42}"));
    });
    const fs::path dataFile = game / "data.win";
    WriteFile(dataFile, Game(server.Url("/threads"), hit, loop));

    DebuggedDialogs dialogs;
    PlatformDialog_SetBackEnd(&dialogs);
    const ErrorDialogBox savedBox = g_ErrorDialogBox;
    g_ErrorDialogBox = AbortOnError;
    const int port = FreePort();
    int code = -1;
    int served = 0, early = 0;
    {
        Debugger debugger(port);
        g_debugger = &debugger;
        Mouse mouse;
        std::vector<std::string> tokens = {"thread_game", "-game", dataFile.string(), "-debugger",
                                           std::to_string(port)};
        std::vector<char*> argv;
        for (std::string& token : tokens)
            argv.push_back(token.data());
        argv.push_back(nullptr);
        code = Process_Main(static_cast<int>(tokens.size()), argv.data());
        served = debugger.Served();
        early = debugger.Early();
        g_debugger = nullptr;
    }
    g_ErrorDialogBox = savedBox;
    PlatformDialog_SetBackEnd(nullptr);

    EXPECT_EQ(code, 0) << g_error;
    fs::path ini;
    for (const auto& entry : fs::recursive_directory_iterator(data))
        if (entry.path().filename() == "threads.ini") ini = entry.path();
    ASSERT_FALSE(ini.empty()) << "the game wrote no results";
    std::map<std::string, double> seen = ReadSeen(ini);
    for (const auto& [name, value] : seen)
        std::printf("%s %g\n", name.c_str(), value);
    EXPECT_GE(seen["frame"], Frames());
    EXPECT_EQ(seen["http"], seen["requests"]);
    for (const char* kind : {"http", "saveload", "recorded", "gestures", "videoframes", "passes"})
        EXPECT_GT(seen[kind], 0) << kind;
    EXPECT_EQ(served + early, static_cast<int>(seen["dialogs"]))
        << "every message box shown once the debugger was connected was served to it";
    EXPECT_GT(served, 0);
    fs::remove_all(root);
}

} // namespace
