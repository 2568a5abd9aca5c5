// The texture load manager with real job workers reading and decoding pages while the main thread runs
// its frames, some requests cancelled on the way. Built alone under ThreadSanitizer by scripts/test.
#include "base/job_worker_pool.h"
#include "base/memory_manager.h"
#include "base/timing.h"
#include "datawin/texture_page_image.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_load_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 48;

JobWorkerPool* s_pool = nullptr;
// Written before the workers start, read-only while they run.
std::map<std::string, std::vector<uint8_t>> s_files;

struct ReadJob {
    std::string name;
    void (*completion)(uint8_t*, uint32_t, void*);
    void* user;
};

void RunRead(void* context) {
    auto* job = static_cast<ReadJob*>(context);
    const auto found = s_files.find(job->name);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (found != s_files.end()) {
        size = static_cast<uint32_t>(found->second.size());
        data = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
        std::memcpy(data, found->second.data(), size);
    }
    job->completion(data, size, job->user);
    delete job;
}

bool QueueRead(const char* name, void (*completion)(uint8_t*, uint32_t, void*), void* user) {
    auto* job = new ReadJob{name, completion, user};
    if (s_pool->AddJob(RunRead, job) >= 0) return true;
    delete job;
    return false;
}

TEST(TextureLoadThreads, WorkersReadAndDecodeWhileFramesRun) {
    Timing_Init();
    JobWorkerPool pool;
    pool.Init(6);
    s_pool = &pool;
    std::vector<int> ids;
    for (int page = 0; page < kPages; ++page) {
        const int side = 8 + page % 5;
        std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4, static_cast<uint8_t>(page));
        char name[32];
        std::snprintf(name, sizeof name, "texture_%d.qxtex", page);
        // Every missing seventh page fails its read.
        if (page % 7 != 6) s_files[name] = DataWin_EncodeBz2QoiPage(side, side, pixels.data());
        const int id = GR_Texture_CreateFromFileData(nullptr, 0, false);
        GR_Texture_GetInfo(id)->pageIndex = page;
        ids.push_back(id);
    }
    TextureLoadManager& manager = g_TextureLoadManager;
    manager.Init(&pool);
    manager.link.readBundleFileAsync = QueueRead;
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
    manager.link = TextureLoadLink{};
    manager.pool = nullptr;
    GR_Texture_FreeAll();
    s_pool = nullptr;
}

} // namespace
