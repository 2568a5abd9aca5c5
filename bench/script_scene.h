// A one-room game for the drawing benchmarks, run the way the runner runs a game: the particle shapes and
// the SDF shader set up as the runner's start-up does, the data file written with the data file writers
// and loaded by the loader, the room started, and every frame is
// Start_Frame, Render_Frame (the instance's Draw event on the interpreter, through the application
// surface), End_Frame and the present. The game holds a 32 x 32 sprite (index 0, origin at its centre),
// the instance variables of kSceneVariables, and one object whose Create and Draw events run byte code
// assembled from the given listings (the built-ins called by name); one instance of it sits at (0, 0).
// The events may use locals 0 to 3. A process holds one scene: the runner's tables are not made to be loaded twice.
#pragma once

#include "datawin/assembler.h"
#include "datawin/code_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/loader_run.h"
#include "datawin/name_chunks.h"
#include "datawin/object_chunk.h"
#include "datawin/png_image.h"
#include "datawin/room_chunk.h"
#include "datawin/sprite_chunk.h"
#include "datawin/texture_chunks.h"
#include "datawin/writer.h"
#include "gfx/device/device.h"
#include "gfx/display/device_frame.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_shapes.h"
#include "gfx/vertex/vertex_batch.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"
#include "room/frame/render_frame.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "runner/functions/kvl_functions.h"
#include "runner/run/install_order.h"
#include "runner/run/runner_chunks.h"
#include "runner/state/frame_state.h"
#include "instance/instances/instance.h"
#include "instance/instances/room_instances.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"
#include "sprite/font/font_sdf.h"

#include <cctype>
#include <functional>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

// The variables, with ids 100000 onwards in this order; the listings name them in capitals ("FRAME").
inline const std::vector<std::string> kSceneVariables = {"frame", "count",  "mode",  "vbuff",  "vformat",
                                                          "font",  "lines", "system", "ptype", "emitter"};

// The listing of one built-in call: its arguments pushed last first, each a number or a "self.NAME"
// variable, then the call; the answer is stored in self.STORE, or dropped when store is empty.
inline std::string ScriptCall(const std::string& name, const std::vector<std::string>& arguments,
                              const std::string& store = "") {
    std::string listing;
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument)
        listing += argument->rfind("self.", 0) == 0 ? "push.v " + *argument + "\n"
                                                    : "push.d " + *argument + "\nconv.d.v\n";
    listing += "call " + name + " " + std::to_string(arguments.size()) + "\n";
    return listing + (store.empty() ? "popz.v\n" : "pop.v.v self." + store + "\n");
}

class ScriptScene {
  public:
    // extra writes further chunks into the data file (after the rooms).
    ScriptScene(const char* title, int width, int height, const std::string& create, const std::string& draw,
                const std::function<void(CDataWinWriter&)>& extra = {}) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        m_window = PlatformWindow_Open(title, width, height, &m_error);
        // The frame target holds the whole window, as on a desktop at least as large as the window (the
        // offscreen driver reports a 1024 x 768 desktop, which would shrink the frame and stretch it back).
        GR_D3D_SetFrameTargetSize(width, height);
        if (m_window == nullptr || !GR_D3D_Init(m_window, width, height, 0)) {
            if (m_error.empty()) m_error = "the device did not start";
            return;
        }
        Gpu_SetSwapInterval(0);
        Runner_InstallHooks();
        // Vsync off, as the game's display_reset(0, false) leaves it and as the LÖVE scenes run: the
        // present then never waits for a frame period, and the frames run back to back.
        g_RunFrame.vsync = false;
        g_RunFrame.swapInterval = 0;
        Particle_CreateTextures();
        Particle_Init();
        Runner_RegisterChunkReaders();
        // The assembler finds built-ins by name: register them as the loader's header pass does.
        InitKVLFunctions();
        std::vector<uint8_t> bytes;
        try {
            bytes = Game(width, height, Assemble(create), Assemble(draw), extra);
        } catch (const std::runtime_error& e) {
            m_error = e.what();
            return;
        }
        if (!DataWin_RunLoader(bytes.data(), bytes.size(), Room_PrepareGameData)) {
            m_error = "the game did not load";
            return;
        }
        for (size_t i = 0; i < kSceneVariables.size(); ++i)
            if (Code_Variable_FindOrAdd(kSceneVariables[i].c_str()) != kVariableIdBase + int32_t(i)) {
                m_error = "the game's variables did not get the ids its code uses";
                return;
            }
        Font_SetupSDFShader();
        Run_RoomStart(0, true);
        if (Room_Current == nullptr || Room_Current->active.head == nullptr) m_error = "the room has no instance";
    }
    ~ScriptScene() {
        if (GR_D3D_HasDevice()) Graphics_Shutdown();
        if (m_window != nullptr) PlatformWindow_Close(m_window);
    }
    ScriptScene(const ScriptScene&) = delete;
    ScriptScene& operator=(const ScriptScene&) = delete;

    bool Ready() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    // Sets one of kSceneVariables on the instance (an element of it when index is given).
    void Set(const std::string& name, double value) {
        RValue v{};
        RValue_SetReal(&v, value);
        Variable_SetValue(Room_Current->active.head, Id(name), ARRAY_INDEX_NONE, &v);
    }
    void SetText(const std::string& name, int32_t index, const std::string& text) {
        RValue v{};
        RValue_SetString(&v, text.c_str());
        Variable_SetValue(Room_Current->active.head, Id(name), index, &v);
        RValue_Free(&v);
    }
    double Get(const std::string& name) const {
        RValue v{};
        Variable_GetValue(Room_Current->active.head, Id(name), ARRAY_INDEX_NONE, &v, false, false);
        return v.val;
    }

    void Frame() {
        Start_Frame();
        Render_Frame();
        End_Frame(true);
    }

  private:
    static int32_t Id(const std::string& name) {
        for (size_t i = 0; i < kSceneVariables.size(); ++i)
            if (kSceneVariables[i] == name) return kVariableIdBase + int32_t(i);
        throw std::logic_error("no scene variable " + name);
    }
    static std::string Substitute(std::string text, const std::string& name, int32_t id) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
            text.replace(at, name.size(), std::to_string(id));
        return text;
    }
    static std::vector<uint32_t> Assemble(const std::string& listing) {
        std::string text = listing;
        for (size_t i = 0; i < kSceneVariables.size(); ++i) {
            std::string capitals = kSceneVariables[i];
            for (char& c : capitals)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            text = Substitute(text, capitals, kVariableIdBase + int32_t(i));
        }
        return DataWin_Assemble(text).words;
    }

    // The page: the sprite's 32 x 32 gradient, as the sprite benchmark's peer makes its image.
    static std::vector<uint8_t> Page() {
        std::vector<uint8_t> pixels(32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                uint8_t* p = &pixels[size_t(y * 32 + x) * 4];
                p[0] = uint8_t(x * 255 / 31), p[1] = uint8_t(y * 255 / 31), p[2] = 128, p[3] = 255;
            }
        return DataWin_EncodePngRgba(32, 32, pixels.data());
    }

    static std::vector<uint8_t> Game(int width, int height, std::vector<uint32_t> create, std::vector<uint32_t> draw,
                                     const std::function<void(CDataWinWriter&)>& extra) {
        CDataWinWriter w;
        GeneralHeaderInfo header;
        header.roomOrder = {0};
        header.lastInstanceId = 100010;
        header.width = uint32_t(width), header.height = uint32_t(height);
        DataWin_WriteGeneralHeader(w, header);
        const std::vector<uint32_t> entries =
            DataWin_WriteTexturePageEntries(w, {{0, 0, 32, 32, 0, 0, 32, 32, 32, 32, 0}});
        SpriteRecordInfo sprite = DataWin_SquareSprite("sprite", 32, entries[0]);
        sprite.xOrigin = sprite.yOrigin = 16;
        DataWin_WriteSprites(w, {sprite}, true);
        CodeEntryInfo createCode{"scene_Create_0", std::move(create)}, drawCode{"scene_Draw_0", std::move(draw)};
        createCode.localsCount = drawCode.localsCount = 4;
        DataWin_WriteCode(w, {createCode, drawCode}, header.bytecodeVersion);
        std::vector<VariableEntry> variables;
        for (const std::string& name : kSceneVariables)
            variables.push_back({name, -1, -1, {}});
        DataWin_WriteVariables(w, 0, uint32_t(variables.size()), 4, variables);
        DataWin_WriteFunctions(w, {}, {});
        ObjectInfo scene;
        scene.name = "scene";
        scene.events = {{0, 0, 0}, {8, 0, 1}};
        DataWin_WriteObjects(w, {scene}, header.bytecodeVersion);
        RoomInfo room;
        room.version = 2;
        room.width = width, room.height = height;
        RoomLayerInfo instances;
        instances.id = 1, instances.type = ROOM_LAYER_INSTANCES, instances.depth = 0;
        RoomInstanceInfo placed;
        placed.objectIndex = 0;
        placed.id = 100001;
        room.instances = {placed};
        instances.instances = {placed.id};
        room.layers = {instances};
        DataWin_WriteRooms(w, {room}, header.bytecodeVersion);
        if (extra) extra(w);
        TexturePageInfo page;
        page.data = Page();
        DataWin_WriteTexturePages(w, {page});
        return w.Finish();
    }

    PlatformWindow* m_window = nullptr;
    std::string m_error;
};
