// Posting from several threads while the main thread runs asynchronous phases and makes and destroys
// maps of its own, and threads making maps while the gesture events' maps come and go. Also built alone under ThreadSanitizer (scripts/test).
#include "io/async_queue.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "input/gesture/gesture_events.h"
#include "instance/events/gesture_delivery.h"
#include "instance/instance_world.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "runtime/state/async_load.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using world::Event;
using world::Object;

namespace {

constexpr int kThreads = 4;
constexpr int kPostsPerThread = 400;

class AsyncQueueStress : public InstanceWorld {};

double NumberAt(const CDS_Map* map, const char* key) {
    testvalues::Held name = testvalues::Held::Text(key);
    const DsPair* pair = map->Find(name.get());
    return pair != nullptr ? pair->value.val : -1;
}

} // namespace

TEST_F(AsyncQueueStress, FourPostingThreadsEachMapOnceInPerThreadOrderNoIdLeft) {
    ASSERT_TRUE(LoadObjects({Object("listener", -1, {Event(7, 70, 1)})}));
    Create(0);
    std::vector<std::vector<int>> received(kThreads);
    int delivered = 0;
    Hook(1) = [&](CInstance*, CInstance*) {
        // The event's script reads the map as the ds built-ins do, under DsMutex: the phase no longer
        // holds it while events run, and the posting threads keep adding maps.
        DsMutexLock lock;
        const CDS_Map* map = DS_MapTable.Get(g_AsyncLoadMap);
        ASSERT_NE(map, nullptr);
        const int thread = static_cast<int>(NumberAt(map, "thread"));
        ASSERT_GE(thread, 0);
        ASSERT_LT(thread, kThreads);
        received[thread].push_back(static_cast<int>(NumberAt(map, "seq")));
        ++delivered;
    };

    std::atomic<int> running{kThreads};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([t, &running] {
            for (int i = 0; i < kPostsPerThread; ++i) {
                const int32_t map = DsMap_CreateFromPairs(2, "thread", static_cast<double>(t), nullptr, "seq",
                                                          static_cast<double>(i), nullptr);
                DsMap_AddDoubleAt(map, "extra", i);
                Async_PostDSMapEvent(map, 70);
            }
            --running;
        });
    }
    // The main thread keeps making and destroying maps of its own between phases.
    while (running > 0 || delivered < kThreads * kPostsPerThread) {
        const int32_t own = DS_AddMap(new CDS_Map());
        HTTP_ProcessAsync();
        DsMap_DeleteIndex(own);
    }
    for (std::thread& poster : posters)
        poster.join();
    HTTP_ProcessAsync();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(received[t].size(), static_cast<size_t>(kPostsPerThread)) << "thread " << t;
        for (int i = 0; i < kPostsPerThread; ++i)
            ASSERT_EQ(received[t][i], i) << "thread " << t;
    }
    int32_t highest = 0, length = 0;
    EXPECT_EQ(DS_CountMaps(&highest, &length), 0) << "no map id is left";
    EXPECT_EQ(highest, -1);
}

// A library thread posts results that carry buffers it made while the main thread runs phases and makes
// and deletes buffers of its own: each buffer is there in its event and gone after it.
TEST_F(AsyncQueueStress, PostsWithBuffersFromAnotherThreadEachDeletedAfterItsEvent) {
    ASSERT_TRUE(LoadObjects({Object("listener", -1, {Event(7, 70, 1)})}));
    Create(0);
    constexpr int kPosts = 300;
    int delivered = 0;
    Hook(1) = [&](CInstance*, CInstance*) {
        // The event's script reads the map as the ds built-ins do, under DsMutex: the phase no longer
        // holds it while events run, and the posting threads keep adding maps.
        DsMutexLock lock;
        const CDS_Map* map = DS_MapTable.Get(g_AsyncLoadMap);
        ASSERT_NE(map, nullptr);
        const IBuffer* buffer = Buffer_GetFromIndex(static_cast<int32_t>(NumberAt(map, "buffer")));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->size, static_cast<int32_t>(NumberAt(map, "size")));
        ++delivered;
    };
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        for (int i = 0; i < kPosts; ++i) {
            const int32_t buffer = Buffer_ExtensionCreate(i + 1, buffer_fixed, 1);
            const int32_t map = DsMap_CreateFromPairs(2, "buffer", static_cast<double>(buffer), nullptr,
                                                      "size", static_cast<double>(i + 1), nullptr);
            Async_PostDSMapEventWithBuffer(map, buffer, 70);
        }
        posted = true;
    });
    std::vector<int32_t> own;
    while (!posted || delivered < kPosts) {
        own.push_back(Buffer_Create(4, buffer_grow, 1));
        HTTP_ProcessAsync();
        if (own.size() > 50) {
            for (int32_t id : own)
                Buffer_DestroyIndex(id);
            own.clear();
        }
    }
    poster.join();
    for (int32_t id : own)
        Buffer_DestroyIndex(id);
    EXPECT_EQ(delivered, kPosts);
    int32_t highest = 0, capacity = 0;
    EXPECT_EQ(Buffer_Count(&highest, &capacity), 0) << "every posted buffer was deleted";
}

// Threads post events that carry buffers while the main thread makes enough buffers to grow the buffer
// table and deletes them again: the posts read the table under its lock.
TEST_F(AsyncQueueStress, BufferPostsFromThreadsWhileTheMainThreadGrowsTheBufferTable) {
    constexpr int kBufferPosts = 300;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([t, &running] {
            for (int i = 0; i < kBufferPosts; ++i)
                Async_PostDSMapEventWithBuffer(-1, (t * kBufferPosts + i) % 80, 71);
            --running;
        });
    }
    std::vector<int32_t> own;
    while (running > 0) {
        for (int i = 0; i < 80; ++i)
            own.push_back(Buffer_Create(16, buffer_fixed, 1));
        for (int32_t id : own)
            Buffer_DestroyIndex(id);
        own.clear();
        HTTP_ProcessAsync();
    }
    for (std::thread& poster : posters)
        poster.join();
    HTTP_ProcessAsync();
    EXPECT_EQ(Async_ListHead(), nullptr) << "every post was delivered";
    Buffer_FreeAll();
}

// The gesture events' maps are made and destroyed on the main thread while other threads make maps of
// their own (the audio link's, an extension's), which can move the table's slots: the gesture side
// reads the table under DsMutex too.
TEST_F(AsyncQueueStress, GestureMapsComeAndGoWhileThreadsMakeMaps) {
    const GestureLink link = Instance_GestureLink();
    std::atomic<bool> stop{false};
    std::vector<std::thread> makers;
    for (int t = 0; t < 2; ++t)
        makers.emplace_back([&stop] {
            std::vector<int32_t> made;
            while (!stop) {
                // Many held at once, so that the table keeps growing.
                made.push_back(DsMap_CreateFromPairs(1, "n", 1.0, nullptr));
                if (made.size() == 2000) {
                    for (int32_t id : made)
                        DsMap_DeleteIndex(id);
                    made.clear();
                }
            }
            for (int32_t id : made)
                DsMap_DeleteIndex(id);
        });
    const GesturePair pairs[] = {{"gesture", 1.0}, {"posX", 2.0}};
    for (int round = 0; round < 2000; ++round) {
        uint64_t serial = 0;
        const int32_t map = link.makeMap(pairs, 2, &serial);
        ASSERT_GE(map, 0);
        // A serial the map does not have (a script destroyed the event's map and made another under
        // its id): the map stays.
        for (int stale = 1; stale <= 8; ++stale)
            link.destroyMap(map, serial + stale);
        ASSERT_NE(DS_GetMap(map), nullptr);
        link.destroyMap(map, serial);
    }
    stop = true;
    for (std::thread& maker : makers)
        maker.join();
    int32_t highest = 0, length = 0;
    EXPECT_EQ(DS_CountMaps(&highest, &length), 0);
}
