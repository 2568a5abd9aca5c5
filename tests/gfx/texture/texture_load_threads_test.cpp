// The texture load manager with real job workers reading and decoding pages while the main thread runs
// its frames, some requests cancelled on the way. Built alone under ThreadSanitizer by scripts/test.
#include "base/jobs/job_worker_pool.h"
#include "base/time/timing.h"
#include "datawin/texture_page_image.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"
#include "support/save_area_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 48;

class TextureLoadThreads : public SaveAreaWorld {
  protected:
    // The pages are files of the game's folder, written before the workers start; every seventh is
    // missing and fails its read.
    std::vector<int> WritePages() {
        std::vector<int> ids;
        for (int page = 0; page < kPages; ++page) {
            const int side = 8 + page % 5;
            std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4, static_cast<uint8_t>(page));
            char name[32];
            std::snprintf(name, sizeof name, "texture_%d.qxtex", page);
            if (page % 7 != 6) {
                const std::vector<uint8_t> file = DataWin_EncodeBz2QoiPage(side, side, pixels.data());
                Write(Game() / name, std::string(file.begin(), file.end()));
            }
            const int id = GR_Texture_CreateFromFileData(nullptr, 0, false);
            GR_Texture_GetInfo(id)->pageIndex = page;
            ids.push_back(id);
        }
        return ids;
    }
};

TEST_F(TextureLoadThreads, WorkersReadAndDecodeWhileFramesRun) {
    Timing_Init();
    JobWorkerPool pool;
    pool.Init(6);
    const std::vector<int> ids = WritePages();
    TextureLoadManager& manager = g_TextureLoadManager;
    manager.Init(&pool);
    ASSERT_TRUE(pool.Start());

    for (int id : ids)
        EXPECT_FALSE(GR_Texture_EnsureLoaded(id, false, false, false, false));
    for (int frame = 0; frame < 2000 && manager.textureRequests.count > 0; ++frame) {
        if (frame == 2)
            for (size_t i = 0; i < ids.size(); i += 5)
                manager.CancelTexture(ids[i], false);
        manager.Update();
        Timing_Sleep(500, false);
    }
    EXPECT_EQ(manager.textureRequests.count, 0);
    pool.Stop();

    int resident = 0;
    for (int page = 0; page < kPages; ++page) {
        const CTexture* record = GR_Texture_GetInfo(ids[page]);
        if (record->Resident()) {
            ++resident;
            EXPECT_EQ(record->width, 8 + page % 5);
        } else if (page % 7 != 6 && page % 5 != 0) {
            ADD_FAILURE() << "page " << page << " was neither cancelled nor missing";
        }
    }
    EXPECT_GT(resident, kPages / 2);
    manager.Clear();
    manager.pool = nullptr;
    GR_Texture_FreeAll();
}

// The queues are cleared (a shut-down) while the workers still read and decode pages: the pages being
// decoded stay the workers' until their completions release them.
TEST_F(TextureLoadThreads, ClearingWhileWorkersDecode) {
    Timing_Init();
    JobWorkerPool pool;
    pool.Init(6);
    const std::vector<int> ids = WritePages();
    TextureLoadManager& manager = g_TextureLoadManager;
    manager.Init(&pool);
    ASSERT_TRUE(pool.Start());
    for (int id : ids)
        GR_Texture_EnsureLoaded(id, false, false, false, false);
    for (int frame = 0; frame < 3; ++frame) {
        manager.Update();
        Timing_Sleep(200, false);
    }
    manager.Clear();
    auto handedToDecode = [&] {
        manager.mutex.Lock();
        const int32_t count = manager.handedToDecode.count;
        manager.mutex.Unlock();
        return count;
    };
    // Reads still queued when the pool stops would be dropped unrun with their requests: on a loaded
    // machine the three frames above may not have let the workers reach them.
    auto workersBusy = [&] {
        for (int32_t i = 0; i < pool.WorkerCount(); ++i)
            if (pool.Worker(i)->QueuedCount() > 0 || pool.Worker(i)->CurrentSerial() >= 0) return true;
        return false;
    };
    for (int wait = 0; wait < 2000 && (handedToDecode() > 0 || workersBusy()); ++wait)
        Timing_Sleep(500, false);
    EXPECT_EQ(handedToDecode(), 0);
    EXPECT_FALSE(workersBusy());
    pool.Stop();
    manager.pool = nullptr;
    GR_Texture_FreeAll();
}

} // namespace
