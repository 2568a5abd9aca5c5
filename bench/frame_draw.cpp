// One full frame of a room: 2,000 instances drawing their sprites, a 200 x 200 tile map and a tiled
// background, drawn by Render_Frame (a room without views, through the application surface) onto a
// 1024 x 768 offscreen window on the software renderer (llvmpipe), presented every frame. Four
// figures from the same program:
//  - BM_Frame: frames per second of the whole frame (walk, batching, the driver, the present), with the
//    wall time per frame;
//  - BM_FrameWalk: the same frame with the device marked absent, so every draw is walked, culled and
//    batched but nothing reaches the GL driver: the time per frame spent outside the driver;
//  - BM_DirectQuads (the peer): the same quads, recorded from one engine frame into static vertex
//    buffers, drawn by a minimal loop of one texture bind and one draw call per recorded batch (pieces:0)
//    or, as the engine draws a long batch, draws of at most 384 vertices (pieces:1), all of them straight
//    into the window: unlike the engine's frame, nothing it draws is read back in the frame, so issuing
//    the draws never waits for the renderer to finish them;
//  - BM_DirectQuadsThroughSurface (the like-for-like peer): the same loop in the frame's shape, the
//    room's batches into the application surface and then the surface drawn into the window, which has
//    to wait until the renderer has finished the surface, as the engine's frame does.
// BM_Frame and the peers are timed by wall clock (the software renderer draws on threads of its own),
// and all also give the CPU time of all the process's threads a frame; BM_FrameWalk has no peer:
// its figure is the wall time per frame of the walk.
#include "datawin/background_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "datawin/loader_run.h"
#include "datawin/object_chunk.h"
#include "datawin/png_image.h"
#include "datawin/room_chunk.h"
#include "datawin/sprite_chunk.h"
#include "datawin/texture_chunks.h"
#include "datawin/writer.h"
#include "gfx/device/device.h"
#include "gfx/display/device_frame.h"
#include "gfx/shader_link.h"
#include "gfx/surface/app_surface.h"
#include "gfx/surface/surface_stack.h"
#include "gfx/device/texture_stages.h"
#include "gfx/vertex/vertex_batch.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_buffer.h"
#include "platform/window/window.h"
#include "room/frame/render_frame.h"
#include "room/room_start.h"
#include "room/room_table.h"
#include "runner/run/install_order.h"
#include "runner/run/runner_chunks.h"
#include "runner/state/frame_state.h"

#include "bench_clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kInstances = 2000;
constexpr int kCells = 200, kTile = 16;

// The page, 64 x 32: a 16 x 16 sprite at (0, 0), an 8 x 8 background at (16, 0), and a tile set of four
// 16 x 16 tiles along (0, 16).
std::vector<uint8_t> Page() {
    std::vector<uint8_t> pixels(64 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &pixels[(y * 64 + x) * 4];
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 8), p[2] = uint8_t((x ^ y) * 8), p[3] = 255;
        }
    return DataWin_EncodePngRgba(64, 32, pixels.data());
}

// Objects: one with the sprite; the room: 1024 x 768 without views, a tiled background, the tile map
// (every cell a tile, 1..3 in turn) and the instances spread over the window.
std::vector<uint8_t> Game() {
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.roomOrder = {0};
    header.lastInstanceId = 100000 + kInstances + 10;
    header.width = kWidth, header.height = kHeight;
    DataWin_WriteGeneralHeader(w, header);
    const std::vector<uint32_t> entries =
        DataWin_WriteTexturePageEntries(w, {{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0},
                                            {16, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0},
                                            {0, 16, 64, 16, 0, 0, 64, 16, 64, 16, 0}});
    DataWin_WriteSprites(
        w, {DataWin_SquareSprite("ball", 16, entries[0]), DataWin_SquareSprite("floor", 8, entries[1])},
        true);
    BackgroundInfo tiles;
    tiles.name = "tiles";
    tiles.pageEntry = entries[2];
    tiles.tileWidth = tiles.tileHeight = kTile;
    tiles.tileColumns = 4;
    tiles.tileCount = 4;
    tiles.frames = {0, 1, 2, 3};
    DataWin_WriteBackgrounds(w, {tiles});
    ObjectInfo ball;
    ball.name = "ball";
    ball.sprite = 0;
    DataWin_WriteObjects(w, {ball}, header.bytecodeVersion);
    RoomInfo room;
    room.version = 2;
    room.width = kWidth, room.height = kHeight;
    RoomLayerInfo background;
    background.id = 1, background.type = ROOM_LAYER_BACKGROUND, background.depth = 300;
    background.background.sprite = 1;
    background.background.htiled = background.background.vtiled = true;
    RoomLayerInfo map;
    map.id = 2, map.type = ROOM_LAYER_TILES, map.depth = 200;
    map.tileSet = 0, map.tilesWide = map.tilesHigh = kCells;
    for (int i = 0; i < kCells * kCells; ++i)
        map.tiles.push_back(uint32_t(1 + i % 3));
    RoomLayerInfo instances;
    instances.id = 3, instances.type = ROOM_LAYER_INSTANCES, instances.depth = 0;
    for (int i = 0; i < kInstances; ++i) {
        RoomInstanceInfo placed;
        placed.objectIndex = 0;
        placed.id = 100001 + i;
        placed.x = (i * 37) % (kWidth - 16);
        placed.y = (i * 53) % (kHeight - 16);
        room.instances.push_back(placed);
        instances.instances.push_back(placed.id);
    }
    room.layers = {background, map, instances};
    DataWin_WriteRooms(w, {room}, header.bytecodeVersion);
    TexturePageInfo page;
    page.data = Page();
    DataWin_WriteTexturePages(w, {page});
    return w.Finish();
}

struct World {
    PlatformWindow* window = nullptr;
    std::string error;

    World() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window = PlatformWindow_Open("frame benchmark", kWidth, kHeight, &error);
        if (window == nullptr || !GR_D3D_Init(window, kWidth, kHeight, 0)) {
            if (error.empty()) error = "the device did not start";
            return;
        }
        Gpu_SetSwapInterval(0);
        Runner_InstallHooks();
        // Vsync off (a game's display_reset(0, false)): the present never waits for a frame period, so
        // the frame and its peer both run back to back.
        g_RunFrame.vsync = false;
        g_RunFrame.swapInterval = 0;
        Runner_RegisterChunkReaders();
        const std::vector<uint8_t> bytes = Game();
        if (!DataWin_RunLoader(bytes.data(), bytes.size(), Room_PrepareGameData)) {
            error = "the game did not load";
            return;
        }
        Run_RoomStart(0, true);
        for (int i = 0; i < 3; ++i)
            Frame(); // textures made resident, the application surface created
    }
    ~World() {
        if (GR_D3D_HasDevice()) Graphics_Shutdown();
        if (window != nullptr) PlatformWindow_Close(window);
    }
    bool Ready() const { return error.empty(); }

    void Frame() {
        Start_Frame();
        Render_Frame();
        End_Frame(true);
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_Frame(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.Ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    int64_t wall = 0;
    const int64_t cpuStart = ProcessCpuMicros();
    for (auto _ : state) {
        const int64_t start = WallMicros();
        world.Frame();
        wall += WallMicros() - start;
    }
    const int64_t cpu = ProcessCpuMicros() - cpuStart;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ms_per_frame"] = double(wall) / 1000.0 / double(state.iterations());
    state.counters["cpu_ms_per_frame"] = double(cpu) / 1000.0 / double(state.iterations());
}

void BM_FrameWalk(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.Ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    int drawn = 0;
    // The quads batched in one frame, to show that the walk without the driver still batches them all.
    static int quads = 0;
    quads = 0;
    GR_Batch_SetObserver([](int type, DeviceTexture*, uint32_t, const uint8_t*, int count) {
        if (type == PR_TRIANGLELIST) quads += count / 6;
    });
    GR_D3D_DeviceReleased();
    Render_Frame();
    GR_Batch_Flush();
    GR_Batch_SetObserver(nullptr);
    state.counters["quads"] = quads;
    int64_t wall = 0;
    for (auto _ : state) {
        const int64_t start = WallMicros();
        Render_Frame();
        GR_Batch_Flush();
        wall += WallMicros() - start;
        ++drawn;
    }
    GR_D3D_DeviceCreated(kWidth, kHeight);
    state.counters["ms_per_frame"] = double(wall) / 1000.0 / double(drawn);
}

struct RecordedBatch {
    int type;
    DeviceTexture* texture;
    uint32_t layout;
    int count;
    GpuBuffer* buffer;
    bool intoSurface; // drawn while a surface (the application surface) was the target
};

std::vector<RecordedBatch>& Recorded() {
    static std::vector<RecordedBatch> batches;
    return batches;
}

void Record(int type, DeviceTexture* texture, uint32_t layout, const uint8_t* vertices, int count) {
    if (type == PR_TRIANGLEFAN || count == 0) return;
    const int stride = layout == 16 ? 16 : layout == 36 ? 36 : 24;
    GpuBuffer* buffer = Gpu_CreateBuffer(size_t(count) * size_t(stride), GpuBufferUsage::Static, vertices);
    Recorded().push_back({type, texture, layout, count, buffer, GR_Surface_StackDepth() > 0});
}

// The draws of at most this many vertices (whole primitives) that the engine cuts a long batch into: a
// draw reaching past the target's edge goes through the software renderer's clipping path by segments.
constexpr int kPieceVertices = 384;

// pieces: each batch in draws of kPieceVertices as the engine draws them, else one draw a batch.
void DrawRecorded(bool intoSurface, bool pieces) {
    for (const RecordedBatch& batch : Recorded()) {
        if (batch.intoSurface != intoSurface) continue;
        GR_D3D_SetTexture(UserShader_BaseTextureStage(), batch.texture);
        const int stride = batch.layout == 16 ? 16 : batch.layout == 36 ? 36 : 24;
        const int piece = pieces && batch.type != PR_TRIANGLESTRIP && batch.type != PR_LINESTRIP
                              ? kPieceVertices
                              : batch.count;
        for (int first = 0; first < batch.count; first += piece)
            GR_D3D_DrawPrimitive(batch.type, std::min(piece, batch.count - first), size_t(first) * stride,
                                 batch.layout, batch.buffer);
    }
}

// The quads of one engine frame recorded into static buffers, then drawn by `frame` at every iteration.
template <typename DrawFrame> void RunRecorded(benchmark::State& state, DrawFrame frame) {
    World& world = TheWorld();
    if (!world.Ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    GR_Batch_SetObserver(Record);
    world.Frame();
    GR_Batch_SetObserver(nullptr);
    int quads = 0;
    for (const RecordedBatch& batch : Recorded())
        quads += batch.count / 6;
    const int64_t cpuStart = ProcessCpuMicros();
    for (auto _ : state)
        frame();
    const int64_t cpu = ProcessCpuMicros() - cpuStart;
    for (RecordedBatch& batch : Recorded())
        Gpu_DestroyBuffer(batch.buffer);
    Recorded().clear();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["quads"] = quads;
    state.counters["cpu_ms_per_frame"] = double(cpu) / 1000.0 / double(state.iterations());
}

// Every recorded batch straight into the window: the room's quads never pass through a surface, so the
// renderer never has to finish them before anything reads them.
void BM_DirectQuads(benchmark::State& state) {
    const bool pieces = state.range(0) != 0;
    RunRecorded(state, [pieces] {
        Start_Frame();
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        DrawRecorded(true, pieces);
        DrawRecorded(false, pieces);
        End_Frame(true);
    });
    state.SetLabel(pieces ? "draws of at most 384 vertices, as the engine's" : "one draw a batch");
}

// The same work in the frame's shape: the room's batches into the application surface, then the surface
// onto the window as the frame puts it there (which waits for the surface to be finished, as the engine's
// frame does), and the batches drawn after it.
void BM_DirectQuadsThroughSurface(benchmark::State& state) {
    const bool pieces = state.range(0) != 0;
    RunRecorded(state, [pieces] {
        Start_Frame();
        GR_D3D_Clear(0xff000000, 1.0f, 3);
        if (GR_Surface_PushTarget(0, GR_AppSurface().id)) {
            GR_D3D_Clear(0xff000000, 1.0f, 3);
            DrawRecorded(true, pieces);
            GR_Surface_PopTarget();
            GR_AppSurface_Draw(GR_AppSurface().id, 0, 0, kWidth, kHeight, false, true);
        }
        DrawRecorded(false, pieces);
        End_Frame(true);
    });
    state.SetLabel(pieces ? "draws of at most 384 vertices, as the engine's" : "one draw a batch");
}

// Both peers run with one draw a batch and with the engine's pieces.
void PeerRuns(benchmark::internal::Benchmark* b) {
    b->ArgName("pieces")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
}

} // namespace

BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_FrameWalk)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_DirectQuads)->Apply(PeerRuns);
BENCHMARK(BM_DirectQuadsThroughSurface)->Apply(PeerRuns);

BENCHMARK_MAIN();
