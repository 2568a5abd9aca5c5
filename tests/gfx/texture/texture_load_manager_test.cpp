// The texture load manager's state machines on a deterministic queue: file reads and decodes run on a job
// worker pool (of one worker) whose jobs the test runs on its own thread. Page files live in a temporary
// save area and game folder.
#include "gfx/texture/texture_world.h"

#include "base/jobs/job_worker_pool.h"
#include "base/memory/memory_manager.h"
#include "datawin/header_chunks.h"
#include "gfx/device/device_texture.h"
#include "gfx/image/png_decode.h"
#include "storage/game_paths.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/save_area_world.h"

#include <cstring>
#include <string>

namespace {

uint8_t* Copy(const std::vector<uint8_t>& bytes, uint32_t* size) {
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.size(), __FILE__, __LINE__, false));
    std::memcpy(block, bytes.data(), bytes.size());
    *size = static_cast<uint32_t>(bytes.size());
    return block;
}

class TextureLoadTest : public TextureWorldTest, public SaveArea {
  protected:
    void SetUp() override {
        TextureWorldTest::SetUp();
        SetUpSaveArea();
        pool_.Init(3);
        g_TextureLoadManager.Init(&pool_);
    }
    void TearDown() override {
        Texture_SetGlobalScale(1);
        TearDownSaveArea();
        TextureWorldTest::TearDown();
    }

    // A file of the game's folder, and one of the save area (under the loaded game's name).
    void GameFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        Write(Game() / name, std::string(bytes.begin(), bytes.end()));
    }
    static void SaveFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        Write(std::string(IO_GetSavePrePend()) + name, std::string(bytes.begin(), bytes.end()));
    }

    // Runs every queued job: file reads and decodes.
    void RunJobs() {
        while (pool_.Worker(0)->RunNextJob()) {
        }
    }
    static TextureRequest* OnlyRequest() {
        EXPECT_EQ(g_TextureLoadManager.textureRequests.count, 1);
        return g_TextureLoadManager.textureRequests.first;
    }

    // A game whose pages live in group files: page 0 of group "levels" (number 3, extension ".png", the
    // given load type and directory), page 1 outside any group, page 2 inside the file in group "__QX__x".
    void LoadGame(int32_t loadType, const std::string& directory = "") {
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        const std::vector<uint32_t> entries =
            DataWin_WriteTexturePageEntries(w, {{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 2}});
        DataWin_WriteEmbeddedImages(w, {{"fallbacktexture", entries[0]}});
        DataWin_WriteTextureGroups(w, {{"levels", directory, ".png", loadType, {0}, {}, {}, {}},
                                       {"__QX__x", "", "", 0, {2}, {}, {}, {}}});
        TexturePageInfo external;
        external.numberInGroup = 3;
        TexturePageInfo inFile;
        inFile.data = Png(2, 2);
        DataWin_WriteTexturePages(w, {external, external, inFile});
        ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
        Texture_FindFallback();
        page_ = Texture_PageTextureId(0);
        loose_ = Texture_PageTextureId(1);
        inside_ = Texture_PageTextureId(2);
    }

    JobWorkerPool pool_;
    int page_ = -1, loose_ = -1, inside_ = -1;
};

TEST_F(TextureLoadTest, ARequestGoesThroughEveryStateToTen) {
    LoadGame(2);
    GameFile("levels_3.png", Png(4, 4));
    EXPECT_FALSE(GR_Texture_EnsureLoaded(page_, false, false, false, true));
    TextureRequest* request = OnlyRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->prefetch);
    std::vector<int> states{request->state.load()};
    auto step = [&](auto&& action) {
        action();
        states.push_back(request->state.load());
    };
    step([] { g_TextureLoadManager.Update(); }); // queued the read
    EXPECT_EQ(pool_.Worker(0)->QueuedCount(), 1);
    EXPECT_STREQ(request->fileName, "levels_3.png");
    step([&] { RunJobs(); });                    // a worker stored the data
    step([] { g_TextureLoadManager.Update(); }); // queued the decode
    step([&] { RunJobs(); });                    // a worker decoded the pixels
    step([] { g_TextureLoadManager.Update(); }); // the device texture made
    step([] { g_TextureLoadManager.Update(); }); // the group's status
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 6, 8, 10}));
    const CTexture* record = GR_Texture_GetInfo(page_);
    EXPECT_TRUE(record->Resident());
    EXPECT_EQ(record->width, 4);
    EXPECT_FLOAT_EQ(record->texelHeight, 0.25f);
    EXPECT_TRUE(TextureGroup_Get(0)->loaded);
    g_TextureLoadManager.Update();
    EXPECT_EQ(g_TextureLoadManager.textureRequests.count, 0) << "finished requests are removed";
    EXPECT_TRUE(GR_Texture_EnsureLoaded(page_, false, false, false, true));
}

// Group pages are decoded with the global texture scale, on a worker and on the main thread alike; the
// record keeps the page's own size.
TEST_F(TextureLoadTest, GroupPagesTakeTheGlobalTextureScale) {
    LoadGame(2);
    GameFile("levels_3.png", Png(4, 4));
    GameFile("texture_1.qxtex", Png(8, 8));
    Texture_SetGlobalScale(2);
    EXPECT_FALSE(GR_Texture_EnsureLoaded(page_, false, false, false, true));
    TextureRequest* request = OnlyRequest();
    ASSERT_NE(request, nullptr);
    g_TextureLoadManager.Update(); // queued the read
    RunJobs();
    g_TextureLoadManager.Update(); // queued the decode
    RunJobs();
    EXPECT_EQ(request->pixelWidth.load(), 2) << "the worker halved the pixels";
    g_TextureLoadManager.Update();
    const CTexture* record = GR_Texture_GetInfo(page_);
    ASSERT_TRUE(record->Resident());
    EXPECT_EQ(record->width, 4);
    EXPECT_EQ(record->texture->flags & kTextureNoGlobalScale, 0u);

    record = GR_Texture_Get(loose_, false, false, true, true);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->Resident());
    EXPECT_EQ(record->texture->flags & kTextureNoGlobalScale, 0u) << "decoded with the scale when first used";
}

TEST_F(TextureLoadTest, ARequestCancelledDuringTheReadEndsCancelledWithoutATexture) {
    LoadGame(2);
    GameFile("levels_3.png", Png(4, 4));
    GR_Texture_EnsureLoaded(page_, false, false, false, true);
    TextureRequest* request = OnlyRequest();
    g_TextureLoadManager.Update();
    ASSERT_EQ(request->state.load(), 2);
    g_TextureLoadManager.CancelTexture(page_, false);
    RunJobs();
    g_TextureLoadManager.Update();
    EXPECT_EQ(request->state.load(), 9);
    EXPECT_EQ(request->data.load(), nullptr) << "the data read is released";
    g_TextureLoadManager.Update();
    EXPECT_EQ(request->state.load(), 10);
    EXPECT_EQ(GR_Texture_GetInfo(page_)->texture, nullptr);
    g_TextureLoadManager.Update();
    EXPECT_EQ(g_TextureLoadManager.textureRequests.count, 0);
}

// Clearing the queues while a worker still has a page to decode (shut-down, relaunch) leaves that page's
// bytes to the decode, which frees the request when it calls back.
TEST_F(TextureLoadTest, ClearingWhileAPageIsDecodedLeavesItsBytesToTheWorker) {
    LoadGame(2);
    GameFile("levels_3.png", Png(4, 4));
    GR_Texture_EnsureLoaded(page_, false, false, false, true);
    TextureRequest* request = OnlyRequest();
    g_TextureLoadManager.Update();
    RunJobs();
    g_TextureLoadManager.Update();
    ASSERT_EQ(request->state.load(), 4);
    g_TextureLoadManager.Clear();
    EXPECT_EQ(g_TextureLoadManager.textureRequests.count, 0);
    RunJobs();
    EXPECT_EQ(GR_Texture_GetInfo(page_)->texture, nullptr);
}

// A worker's completion for a request that is no longer queued keeps nothing.
TEST_F(TextureLoadTest, LateCompletionsAreIgnored) {
    uint32_t size = 0;
    const std::vector<uint8_t> bytes(16, 1);
    TextureLoadManager::OnFileRead(Copy(bytes, &size), size, reinterpret_cast<void*>(uintptr_t{12345}));
    auto* pixels = static_cast<uint8_t*>(MemoryManager_Alloc(16, __FILE__, __LINE__, true));
    TextureLoadManager::OnDecodeDone(pixels, 2, 2, 12345);
    EXPECT_EQ(g_TextureLoadManager.textureRequests.count, 0);
}

TEST_F(TextureLoadTest, MissingFilesFailTheGroupAndShowTheFallback) {
    LoadGame(2);
    GR_Texture_EnsureLoaded(page_, false, false, false, true);
    TextureRequest* request = OnlyRequest();
    g_TextureLoadManager.Update();
    RunJobs();
    EXPECT_EQ(request->state.load(), 12);
    g_TextureLoadManager.Update();
    EXPECT_EQ(GR_Texture_GetInfo(page_)->loadFailed, -1);
    EXPECT_TRUE(TextureGroup_Get(0)->failed);

    // The fallback entry's page (inside the file) stands in, borrowed.
    CTexture* record = GR_Texture_Get(page_, false, false, false, true);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->borrowed);
    EXPECT_EQ(record->texture, GR_Texture_GetInfo(inside_)->texture);
    EXPECT_EQ(GR_Texture_GetD3D(page_), nullptr);
    EXPECT_EQ(GR_Texture_GetD3D(inside_), GR_Texture_GetInfo(inside_)->texture);
}

// Synchronous loads read at once, the save area first; names come from the page's group, and a name
// that does not fit is refused rather than cut short.
TEST_F(TextureLoadTest, FileNamesAndSynchronousLoads) {
    LoadGame(2, "art/pages");
    GameFile("art/pages/levels_3.png", Png(3, 2));
    GameFile("texture_1.qxtex", Png(4, 4));
    SaveFile("texture_1.qxtex", Qoi(5, 1));
    const CTexture* record = GR_Texture_Get(page_, false, false, true, true);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->Resident());
    EXPECT_EQ(record->width, 3);
    record = GR_Texture_Get(loose_, false, false, true, true);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->Resident());
    EXPECT_EQ(record->width, 5) << "the save area's page";
    EXPECT_EQ(g_TextureLoadManager.textureRequests.count, 0) << "synchronous requests are never queued";

    // The loader's reset frees the game file's path: the save area is set up again around it.
    TearDownSaveArea();
    Reset();
    ResetTextures();
    SetUpSaveArea();
    LoadGame(2, std::string(300, 'd'));
    const std::string printed =
        DebugConsoleOutput([&] { EXPECT_FALSE(GR_Texture_EnsureLoaded(page_, false, false, true, true)); });
    EXPECT_NE(printed.find("Texture page file name too long for texture " + std::to_string(page_) + "\n"),
              std::string::npos);
    EXPECT_EQ(GR_Texture_GetInfo(page_)->loadFailed, -1);
}

// A synchronous load while the heap refuses, with null or raised, any of its blocks (the file name's
// among them): the load ends, made resident or not, and keeps no request nor anything a request held.
TEST_F(TextureLoadTest, ASynchronousLoadRefusedMemoryKeepsNothing) {
    LoadGame(2);
    GameFile("texture_1.qxtex", Png(4, 4));
    CTexture* record = GR_Texture_GetInfo(loose_);
    ASSERT_NE(record, nullptr);
    const auto load = [&] { GR_Texture_EnsureLoaded(loose_, false, false, true, true); };
    const auto unload = [&] {
        GR_Texture_Unload(loose_);
        record->loadFailed = 0;
    };
    // What a first load makes once (the save area's prefix) is made before the walk.
    load();
    ASSERT_TRUE(record->Resident());
    unload();
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        heapcountdown::EachRefusal(
            load,
            [&](const heapcountdown::Run& run) {
                EXPECT_EQ(g_TextureLoadManager.textureRequests.count, 0);
                EXPECT_TRUE(record->Resident() || run.refused);
                unload();
            },
            answer);
}

TEST_F(TextureLoadTest, ExplicitModeLoadsOnlyInternalPagesAndForcedRequests) {
    LoadGame(2);
    g_TextureLoadManager.automatic = false;
    EXPECT_FALSE(GR_Texture_EnsureLoaded(page_, false, false, false, true));
    EXPECT_TRUE(GR_Texture_EnsureLoaded(page_, true, false, false, true));
    EXPECT_EQ(g_TextureLoadManager.textureRequests.count, 0);
    EXPECT_FALSE(GR_Texture_EnsureLoaded(page_, false, true, false, true));
    EXPECT_EQ(g_TextureLoadManager.textureRequests.count, 1) << "a forced request loads";
    GR_Texture_Unload(inside_);
    EXPECT_FALSE(GR_Texture_EnsureLoaded(inside_, false, false, false, true));
    EXPECT_EQ(g_TextureLoadManager.textureRequests.count, 2) << "an internal page loads on its own";
}

TEST_F(TextureLoadTest, APageOfAWholeGroupRequestsTheGroupOnce) {
    LoadGame(1);
    GameFile("levels_3.png", Png(2, 2));
    GR_Texture_EnsureLoaded(page_, false, false, false, true);
    GR_Texture_EnsureLoaded(page_, false, false, false, true);
    EXPECT_EQ(g_TextureLoadManager.groupRequests.count, 1);
    EXPECT_EQ(g_TextureLoadManager.textureRequests.count, 1);
    EXPECT_EQ(TextureGroup_GetStatus(0), 1) << "loading";
    for (int frame = 0; frame < 8; ++frame) {
        g_TextureLoadManager.Update();
        RunJobs();
    }
    EXPECT_TRUE(GR_Texture_GetInfo(page_)->Resident());
    EXPECT_TRUE(TextureGroup_Get(0)->loaded);
    // Without a device no page reaches the GPU, so the request (which asked for that) stays queued.
    EXPECT_FALSE(TextureGroup_Get(0)->fetched);
    EXPECT_EQ(g_TextureLoadManager.groupRequests.count, 1);
    EXPECT_EQ(TextureGroup_GetStatus(0), 2);
}

TEST_F(TextureLoadTest, LoadingAndUnloadingGroups) {
    LoadGame(2);
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(g_TextureLoadManager.LoadGroup(1, false, true)) << "already loaded";
    EXPECT_FALSE(g_TextureLoadManager.LoadGroup(5, false, true));
    EXPECT_FALSE(g_TextureLoadManager.UnloadGroup(1));
    const std::string out = testing::internal::GetCapturedStdout();
    DebugConsole().SetAvailable(false);
    EXPECT_NE(out.find("TextureLoadManager::LoadGroup(): Texture group with index 5 not found\n"),
              std::string::npos);
    EXPECT_NE(
        out.find(
            "TextureLoadManager::UnloadGroup(): Texture group __QX__x is in WAD and can't be unloaded\n"),
        std::string::npos);
    EXPECT_EQ(g_TextureLoadManager.groupRequests.count, 0) << "nothing was queued";

    GameFile("levels_3.png", Png(2, 2));
    EXPECT_TRUE(g_TextureLoadManager.LoadGroup(0, false, false)) << "a synchronous load completes";
    EXPECT_TRUE(GR_Texture_GetInfo(page_)->Resident());
    EXPECT_TRUE(g_TextureLoadManager.UnloadGroup(0));
    EXPECT_FALSE(GR_Texture_GetInfo(page_)->Resident());
    EXPECT_EQ(TextureGroup_GetStatus(0), 0);
    EXPECT_FALSE(g_TextureLoadManager.LoadGroup(0, false, true)) << "queued";
    EXPECT_FALSE(g_TextureLoadManager.LoadGroup(0, false, true)) << "already queued";
    EXPECT_EQ(g_TextureLoadManager.groupRequests.count, 1);
}

TEST_F(TextureLoadTest, AGroupWithoutPagesIsFetchedAfterItsFirstUpdate) {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    DataWin_WriteTextureGroups(w, {{"empty", "", "", 1, {}, {}, {}, {}}});
    ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
    EXPECT_EQ(TextureGroup_GetStatus(0), 0);
    TextureGroup_UpdateStatus(0);
    EXPECT_EQ(TextureGroup_GetStatus(0), 3);
    EXPECT_EQ(TextureGroup_GetStatus(1), -1);
}

// An asynchronous load of a group with no pages is not left loading for ever: its first update finds
// it complete, and a later load of it is refused as done.
TEST_F(TextureLoadTest, AnAsynchronousLoadOfAGroupWithoutPagesCompletes) {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    DataWin_WriteTextureGroups(w, {{"empty", "", "", 1, {}, {}, {}, {}}});
    ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
    EXPECT_FALSE(g_TextureLoadManager.LoadGroup(0, false, true)) << "queued";
    EXPECT_EQ(TextureGroup_GetStatus(0), 1);
    g_TextureLoadManager.Update(); // complete: the request goes on to its end
    EXPECT_EQ(TextureGroup_GetStatus(0), 3);
    g_TextureLoadManager.Update();
    g_TextureLoadManager.Update(); // ended requests are removed
    EXPECT_EQ(g_TextureLoadManager.groupRequests.count, 0);
}

// With no job workers (none could start) an asynchronous page is read and decoded on the main thread.
TEST_F(TextureLoadTest, WithoutWorkersAsynchronousPagesLoadOnTheMainThread) {
    LoadGame(2);
    GameFile("levels_3.png", Png(4, 4));
    g_TextureLoadManager.Init(nullptr);
    EXPECT_FALSE(GR_Texture_EnsureLoaded(page_, false, false, false, true));
    for (int frame = 0; frame < 4 && !GR_Texture_GetInfo(page_)->Resident(); ++frame)
        g_TextureLoadManager.Update();
    EXPECT_TRUE(GR_Texture_GetInfo(page_)->Resident());
    EXPECT_EQ(GR_Texture_GetInfo(page_)->width, 4);
}

// The default sprite's first frame stands in before the fallback texture; a substitute that is freed is
// no longer shown.
TEST_F(TextureLoadTest, TheDefaultSpriteStandsInAndFreedSubstitutesAreDropped) {
    LoadGame(2);
    const std::vector<uint8_t> pixels = Pixels(2, 2);
    static int s_frame = -1;
    s_frame = GR_Texture_CreateFromRGBA(2, 2, pixels.data(), int(pixels.size()));
    g_TextureLoadManager.link.spriteFirstTexture = [](int sprite) { return sprite == 3 ? s_frame : -1; };
    g_TextureLoadManager.defaultSprite = 3;
    CTexture* record = GR_Texture_Get(loose_, false, false, false, true);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->borrowed);
    EXPECT_EQ(record->texture, GR_Texture_GetInfo(s_frame)->texture);
    GR_Texture_Unload(s_frame);
    EXPECT_EQ(record->texture, nullptr);
    EXPECT_FALSE(record->borrowed);
    g_TextureLoadManager.defaultSprite = 4; // no such sprite: the fallback
    EXPECT_EQ(GR_Texture_Get(loose_, false, false, false, true)->texture,
              GR_Texture_GetInfo(inside_)->texture);
}

// The debug overlay's panel lists the groups with their status words, internal groups left out (their
// names still widen the name column).
TEST_F(TextureLoadTest, TheGroupPanelListsTheGroups) {
    LoadGame(2);
    static std::vector<std::string> s_lines;
    s_lines.clear();
    GroupInfoPrinter printer;
    printer.print = [](float x, float y, uint32_t, uint32_t, const char* text) {
        s_lines.push_back(std::to_string(int(x)) + "," + std::to_string(int(y)) + " " + text);
    };
    printer.textWidth = [](const char* text) { return int(std::strlen(text)) * 50; };
    printer.lineHeight = 14;
    g_TextureLoadManager.DrawGroupInfo(printer);
    EXPECT_EQ(s_lines, (std::vector<std::string>{"10,100 Texture Group Info", "10,128 Name:",
                                                 "380,128 Status:", "10,142 levels", "380,142 Unloaded"}));
}

TEST_F(TextureLoadTest, RequestIdsStartAgainAtZeroAfterTheLargestPassingOverQueuedOnes) {
    LoadGame(2);
    g_TextureLoadManager.textureRequestIds.SetNext(INT32_MAX);
    GR_Texture_EnsureLoaded(page_, false, false, false, true);
    // Once more from the largest, which the first request still holds.
    g_TextureLoadManager.textureRequestIds.SetNext(INT32_MAX);
    GR_Texture_EnsureLoaded(loose_, false, false, false, true);
    EXPECT_EQ(g_TextureLoadManager.textureRequests.first->id, INT32_MAX);
    EXPECT_EQ(g_TextureLoadManager.textureRequests.last->id, 0);
}

} // namespace
