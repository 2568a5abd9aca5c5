/*
 * Checks the queue that turns posted ds maps and finished requests into Other events. A fixture
 * loads one listening object; a typical test then queues entries, runs a phase with
 * HTTP_ProcessAsync, and looks at what hook 1 recorded while the event ran. The queue, the map and
 * buffer tables and g_AsyncLoadMap are global, so a test must leave them empty for the next one,
 * and the fixture drains what remains. The memory tests repeat one action under refused
 * allocations and check after each run that an entry was queued whole or left no trace.
 */
#include "io/async_queue.h"

#include "base/numbers/counters.h"
#include "base/memory/memory_manager_control.h"
#include "base/threads/thread.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_tables.h"
#include "instance/builtins/event_builtins.h"
#include "instance/instance_world.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/file_builtins.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/state/async_load.h"
#include "script/builtins/script_variables.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <thread>
#include <vector>

using world::Event;
using world::Object;

namespace {

// Object 0 has Other 70, 62 and 59..75 as code 1 (it logs "1:<id>"); its hook reads the map.
class AsyncQueue : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        std::vector<ObjectEventInfo> events;
        // Both ends are included, so the listener gets 17 events, 59 to 75, which share code 1 and
        // therefore one hook. Kind 76, used further down, lies just outside.
        for (int32_t kind = 59; kind <= 75; ++kind)
            events.push_back(Event(7, kind, 1));
        ASSERT_TRUE(LoadObjects({Object("listener", -1, events)}));
        m_listener = Create(0);
        // The tag is copied out as text while the event runs, because the map is freed after its
        // event and its id may by then name another map. A test that installs its own hook
        // replaces this one, and seen then stays empty unless that hook fills it.
        Hook(1) = [this](CInstance*, CInstance*) {
            seen.push_back({g_CurrentEvent.subtype, g_AsyncLoadMap, Tag(g_AsyncLoadMap)});
        };
    }
    // The drain may still run events on the listener, so it comes before the base class tears
    // down. It stops at ten phases because a hook that posts again in each event would keep the
    // queue filled for ever; DS_FreeAll then removes the maps that are left.
    void TearDown() override {
        for (int phase = 0; phase < 10 && Pending(); ++phase)
            HTTP_ProcessAsync();
        DS_FreeAll();
        InstanceWorld::TearDown();
    }

    // Whether anything is left to deliver (drains by running phases).
    static bool Pending() {
        // The map count stands in for the length of the queue: a posted result has its payload map
        // and an entry has its header map. A map that a test made and still holds counts as well,
        // so this answers true for it even when the queue is empty.
        int32_t highest = 0, length = 0;
        return DS_CountMaps(&highest, &length) > 0;
    }

    // A map holding "tag" -> text.
    static int32_t Tagged(const char* tag) { return DsMap_CreateFromPairs(1, "tag", 0.0, tag); }
    // A missing map or key gives a marker text instead of a failed assertion, so that the
    // comparison in the test shows which of the two was absent.
    static std::string Tag(int32_t id) {
        CDS_Map* map = DS_MapTable.Get(id);
        if (map == nullptr) return "<no map>";
        testvalues::Held key = testvalues::Held::Text("tag");
        const DsPair* pair = map->Find(key.get());
        return pair != nullptr ? testvalues::TextOf(pair->value) : "<no tag>";
    }

    // What one event saw: its subtype, the id in async_load and the tag's text. The id is good for
    // comparing only, since the map behind it is gone once the phase has ended.
    struct Seen {
        int32_t kind;
        int32_t map;
        std::string tag;
    };
    // Joins kind and tag in delivery order, so that kind 70 with the tag "first" becomes
    // "70:first" and one comparison covers number, order and content.
    std::vector<std::string> Tags() const {
        std::vector<std::string> tags;
        for (const Seen& s : seen)
            tags.push_back(std::to_string(s.kind) + ":" + s.tag);
        return tags;
    }

    std::vector<Seen> seen;
    CInstance* m_listener = nullptr;
};

// A request whose own storage lies outside the heap, so that memory can run out while it is being made.
class OutsideHeapRequest final : public HTTP_REQ_CONTEXT {
  public:
    explicit OutsideHeapRequest(int32_t blockSize = 16)
        : HTTP_REQ_CONTEXT("http://x/", blockSize, nullptr, nullptr, nullptr, false) {}
    // Every object gets the same static block, so only one may be alive at a time. Because this
    // allocation cannot fail, a refusal seen by a test comes from inside the constructor. The
    // matching delete releases nothing, but a delete expression still runs the destructor.
    static void* operator new(size_t) { return s_storage; }
    static void operator delete(void*) {}

  private:
    alignas(std::max_align_t) static inline unsigned char s_storage[1024];
};
// The operator new above ignores the size it is asked for, so this is the one check that the
// object fits its block.
static_assert(sizeof(OutsideHeapRequest) <= 1024);

int32_t FinishedKind(HTTP_REQ_CONTEXT* entry, void*, int32_t* asyncMap) {
    *asyncMap = DsMap_CreateFromPairs(1, "tag", 0.0, entry->url);
    return 62;
}

} // namespace

TEST_F(AsyncQueue, ARequestMemoryRanOutForIsNotLeftInTheQueue) {
    // The next id is noted before the failure and compared after it, since a request that was
    // never made must not use up an id either.
    const int32_t next = Async_PeekNextId();
    { const DsMutexLock made; } // the lock is made at its first use, which must not be the failing one
    EXPECT_THROW(
        {
            const ScopedHeapFailure failing;
            new OutsideHeapRequest();
        },
        std::bad_alloc);
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_EQ(Async_PeekNextId(), next);
}

TEST_F(AsyncQueue, IdsPastTheLargestStartAgainAtZeroPassingOverWaitingEntries) {
    // Traced through: the first request takes 0 and the second takes INT32_MAX. The count then
    // starts again at 0, which is still waiting, so 1 is next. Setting the counter to -5 leads to
    // the same answer: below the range it starts from 0, passes over it and gives 1.
    Async_Ids().SetNext(0);
    auto* waiting = new HTTP_REQ_CONTEXT("http://w", 0, FinishedKind, nullptr, nullptr, false);
    EXPECT_EQ(waiting->id, 0);
    Async_Ids().SetNext(INT32_MAX);
    EXPECT_EQ(Async_PeekNextId(), INT32_MAX);
    auto* last = new HTTP_REQ_CONTEXT("http://l", 0, FinishedKind, nullptr, nullptr, false);
    EXPECT_EQ(last->id, INT32_MAX);
    // The id a built-in answers is the one its request then takes: 0 is still waiting.
    EXPECT_EQ(Async_PeekNextId(), 1);
    *Async_IdCounter() = -5; // an extension's count, gone below the range
    auto* next = new HTTP_REQ_CONTEXT("http://n", 0, FinishedKind, nullptr, nullptr, false);
    EXPECT_EQ(next->id, 1);
    // The requests have to be marked finished by hand, as nothing here does any work for them; one
    // left unfinished would stay in the queue after the test.
    for (HTTP_REQ_CONTEXT* entry : {waiting, last, next})
        entry->state = ASYNC_STATE_FINISHED;
    HTTP_ProcessAsync();
}

// Memory refused at each step of making a request, also where the refusal raises: the request is
// queued whole or not at all, and nothing of it is left behind.
TEST_F(AsyncQueue, ARequestIsQueuedWholeOrNotAtAll) {
    const int32_t first = Tagged("warm"); // the ds tables have their storage
    DS_DestroyMap(first);
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        HTTP_REQ_CONTEXT* made = nullptr;
        heapcountdown::EachRefusal([&] { made = new OutsideHeapRequest(); },
                                   [&](const heapcountdown::Run& run) {
                                       // When the constructor throws, the assignment does not
                                       // happen and made keeps its old value, so the refused case
                                       // must return before anything reads the pointer.
                                       if (run.ending != heapcountdown::Ending::Completed) {
                                           EXPECT_EQ(Async_ListHead(), nullptr) << run.allowed;
                                           EXPECT_FALSE(Pending()) << "no header map is left";
                                           return;
                                       }
                                       ASSERT_EQ(Async_ListHead(), made);
                                       EXPECT_STREQ(made->url, "http://x/");
                                       // The entry is taken off the list before it is deleted. The
                                       // next run builds its request in the same static block and
                                       // expects to find the queue empty.
                                       Async_Unlink(made);
                                       delete made;
                                   },
                                   answer);
    }
}

// One request refused alone, not raised, and the rest served: the request is still queued whole (its
// receive block too) or not at all.
TEST_F(AsyncQueue, ARequestWithOneRefusalIsQueuedWholeOrNotAtAll) {
    const int32_t first = Tagged("warm");
    DS_DestroyMap(first);
    { const HttpMutexLock made; } // made at its first use, which would take the place of a later request
    HTTP_REQ_CONTEXT* made = nullptr;
    // A receive block of the size the pools do not serve.
    constexpr int32_t kBlock = 65536;
    const bool ran = heapcountdown::EachSingleRefusal([&] { made = new OutsideHeapRequest(kBlock); },
                                                      [&](bool threw) {
                                                          if (threw) {
                                                              EXPECT_EQ(Async_ListHead(), nullptr);
                                                              EXPECT_FALSE(Pending());
                                                              return;
                                                          }
                                                          ASSERT_EQ(Async_ListHead(), made);
                                                          // A refusal that does not throw may have been met by
                                                          // the constructor in some other way. A request that
                                                          // kept its block size of 65536 but had no block
                                                          // behind it would be half made, so pointer and size
                                                          // are checked together.
                                                          EXPECT_NE(made->data, nullptr);
                                                          EXPECT_EQ(made->blockSize, kBlock);
                                                          Async_Unlink(made);
                                                          delete made;
                                                      });
    EXPECT_TRUE(ran);
}

// Every entry is made with its header map: where the map table must grow for it and cannot, the request
// is refused as a whole, also where the refusal answers null rather than raising.
TEST_F(AsyncQueue, ARequestIsNeverQueuedWithoutItsHeaderMap) {
    { const HttpMutexLock made; } // made at its first use, which would take the place of a later request
    // The table is filled anew for each answer, because a completed run of the first round may
    // have grown it and left free slots. Once the count equals the capacity, the header map is the
    // one that forces the table to grow. The loop body runs at least once, so a table with no
    // storage yet, where 0 < 0 is false, gets some first.
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int32_t highest = 0, length = 0;
        do
            (void)Tagged("fill"); // freed with the table at the end
        while (DS_CountMaps(&highest, &length) < DS_MapTable.capacity);
        HTTP_REQ_CONTEXT* made = nullptr;
        heapcountdown::EachRefusal([&] { made = new OutsideHeapRequest(); },
                                   [&](const heapcountdown::Run& run) {
                                       // Pending() would be no use here: the filling maps are
                                       // still in the table, so it would answer true whatever
                                       // became of the header map.
                                       if (run.ending != heapcountdown::Ending::Completed) {
                                           EXPECT_EQ(Async_ListHead(), nullptr) << run.allowed;
                                           return;
                                       }
                                       ASSERT_EQ(Async_ListHead(), made);
                                       EXPECT_GE(made->headerMap, 0) << run.allowed;
                                       EXPECT_NE(made->HeaderMapSerial(), 0U) << run.allowed;
                                       Async_Unlink(made);
                                       delete made;
                                   },
                                   answer);
    }
}

// A post whose entry memory refuses raises nothing, on any thread: its map is dropped (and its buffer,
// on the main thread), as after its event.
TEST_F(AsyncQueue, APostMemoryRefusesRaisesNothingAndDropsItsMapAndBuffer) {
    Thread_RecordMainThread(); // the test's thread is the one that may destroy buffers
    // The hook records at most one event per run, and clear() keeps the capacity, so the vector
    // does not have to reallocate while the refusals are tried.
    seen.reserve(4);
    // One full post and delivery goes first, so that storage made on first use is there before the
    // refusals begin and does not take the place of the entry's own memory.
    int32_t map = Tagged("warm"), buffer = Buffer_Create(8, buffer_fast, 1);
    Async_PostDSMapEventWithBuffer(map, buffer, 73);
    HTTP_ProcessAsync();
    seen.clear();
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        // The first function makes a fresh map and buffer, the second is the post under test, and
        // the third checks the outcome. The map and buffer thus exist whole before the post is
        // tried.
        heapcountdown::EachRefusalFrom(
            [&] {
                map = Tagged("posted");
                buffer = Buffer_Create(8, buffer_fast, 1);
            },
            [&] { Async_PostDSMapEventWithBuffer(map, buffer, 73); },
            [&](const heapcountdown::Run& run) {
                EXPECT_EQ(run.ending, heapcountdown::Ending::Completed) << run.allowed;
                HTTP_ProcessAsync();
                // Either outcome is allowed: no event if the entry was refused, one if it was
                // queued. The map and the buffer must be gone in both.
                EXPECT_LE(seen.size(), 1u);
                if (!seen.empty()) {
                    EXPECT_EQ(seen[0].tag, "posted");
                }
                EXPECT_FALSE(DS_Exists(map, 1)) << run.allowed;
                EXPECT_EQ(Buffer_GetFromIndex(buffer), nullptr) << run.allowed;
                seen.clear();
            },
            answer);
    }
    // The countdown is set inside the new thread, so creating the thread is not affected, and it
    // is switched off with -1 before the thread ends. An exception leaving the thread's function
    // would end the whole program, so reaching the join also shows that the post raised nothing.
    // No buffer is sent, as this is not the thread that may destroy one.
    for (int64_t allowed = 0; allowed < 40; ++allowed) {
        map = Tagged("threaded");
        std::thread([&] {
            MemoryManager_SetThreadHeapCountdown(allowed);
            Async_PostDSMapEvent(map, 70);
            MemoryManager_SetThreadHeapCountdown(-1);
        }).join();
        HTTP_ProcessAsync();
        EXPECT_FALSE(DS_Exists(map, 1)) << allowed;
    }
}

TEST_F(AsyncQueue, APostedMapArrivesOnceAsAsyncLoadAndIsThenFreed) {
    EXPECT_EQ(g_AsyncLoadMap, -1);
    const int32_t map = Tagged("store");
    Async_PostDSMapEvent(map, 70);
    EXPECT_TRUE(seen.empty()) << "nothing before the phase";
    HTTP_ProcessAsync();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, 70);
    EXPECT_EQ(seen[0].map, map);
    EXPECT_EQ(seen[0].tag, "store");
    EXPECT_EQ(g_AsyncLoadMap, -1);
    // The variable a script reads must agree with the global: outside an event both give -1.
    RValue value{};
    GV_AsyncLoad(nullptr, 0, &value);
    EXPECT_EQ(value.val, -1);
    EXPECT_FALSE(DS_Exists(map, 1)) << "the map is freed after its event";
    HTTP_ProcessAsync();
    EXPECT_EQ(seen.size(), 1u) << "delivered once";
    EXPECT_FALSE(Pending()) << "no map is left, header maps included";
}

// event_perform_async hands the script's map to the queue as a finished result of the kind it names.
TEST_F(AsyncQueue, EventPerformAsyncPostsTheScriptsMap) {
    // The body is found by its registered name, so the test covers the registration as well; a
    // missing name stops the test at the assertion instead of calling a null pointer.
    BuiltinFunctionPtr body = nullptr;
    for (const BuiltinFunction& record : Function_CollectFamilies({Event_InitFunctions}))
        if (std::string(record.name) == "event_perform_async") body = record.function;
    ASSERT_NE(body, nullptr);
    const int32_t map = Tagged("from a script");
    std::vector<RValue> args = Reals({72, static_cast<double>(map)});
    testvalues::Held result;
    body(result.get(), m_listener, m_listener, 2, args.data());
    EXPECT_TRUE(seen.empty()) << "nothing before the phase";
    HTTP_ProcessAsync();
    EXPECT_EQ(Tags(), std::vector<std::string>{"72:from a script"});
    EXPECT_FALSE(DS_Exists(map, 1)) << "the map is the queue's and freed after its event";
}

// A script's post whose entry memory is refused raises and leaves the map the script's, whole; one that
// completes hands it over as before.
TEST_F(AsyncQueue, EventPerformAsyncRefusedMemoryRaisesAndKeepsTheScriptsMap) {
    BuiltinFunctionPtr body = nullptr;
    for (const BuiltinFunction& record : Function_CollectFamilies({Event_InitFunctions}))
        if (std::string(record.name) == "event_perform_async") body = record.function;
    ASSERT_NE(body, nullptr);
    seen.reserve(4);
    int32_t map = Tagged("warm");
    std::vector<RValue> warm = Reals({72, static_cast<double>(map)});
    testvalues::Held warmAnswer;
    body(warmAnswer.get(), m_listener, m_listener, 2, warm.data());
    HTTP_ProcessAsync();
    seen.clear();
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        heapcountdown::EachRefusalFrom(
            [&] { map = Tagged("kept"); },
            [&] {
                std::vector<RValue> args = Reals({72, static_cast<double>(map)});
                testvalues::Held result;
                body(result.get(), m_listener, m_listener, 2, args.data());
            },
            [&](const heapcountdown::Run& run) {
                HTTP_ProcessAsync();
                // Unlike a direct post, which drops its map when memory is refused, the built-in
                // raises and the script still owns the map. The test therefore deletes it itself
                // here, while in the other branch the queue has already freed it.
                if (run.refused) {
                    EXPECT_NE(run.ending, heapcountdown::Ending::Completed) << run.allowed;
                    EXPECT_TRUE(seen.empty()) << run.allowed;
                    EXPECT_EQ(Tag(map), "kept") << run.allowed;
                    DsMap_DeleteIndex(map);
                } else {
                    EXPECT_EQ(Tags(), std::vector<std::string>{"72:kept"});
                }
                EXPECT_FALSE(DS_Exists(map, 1)) << run.allowed;
                seen.clear();
            },
            answer);
    }
}

// Requests go in at the head and posts at the tail. After the four steps the list reads later
// request, request, first, second, which is the order of delivery. With n as the id of the first
// request, the second post takes n + 1 and the later request n + 2.
TEST_F(AsyncQueue, PostsKeepTheirOrderAfterFinishedHeadEntries) {
    Async_PostDSMapEvent(Tagged("first"), 70);
    auto* request = new HTTP_REQ_CONTEXT("request", 16, FinishedKind, nullptr, nullptr, false);
    EXPECT_EQ(request->data[15], 0xFF);
    EXPECT_EQ(request->status, 200);
    Async_PostDSMapEvent(Tagged("second"), 75);
    auto* later = new HTTP_REQ_CONTEXT("later request", 0, FinishedKind, nullptr, nullptr, false);
    EXPECT_EQ(later->id, request->id + 2) << "ids rise across all entries, posted results included";
    request->state = ASYNC_STATE_FINISHED;
    later->state = ASYNC_STATE_FINISHED;
    HTTP_ProcessAsync();
    EXPECT_EQ(Tags(), (std::vector<std::string>{"62:later request", "62:request", "70:first", "75:second"}));
}

// The listener does have events for 59 and 65 and still nothing runs, while it has none for 76.
// Freeing the map must therefore not depend on an event having fired.
TEST_F(AsyncQueue, KindsThatFireNothingStillFreeTheirMaps) {
    for (int32_t kind : {59, 65, 76}) {
        const int32_t map = Tagged("quiet");
        Async_PostDSMapEvent(map, kind);
        HTTP_ProcessAsync();
        EXPECT_TRUE(seen.empty()) << kind;
        EXPECT_FALSE(DS_Exists(map, 1)) << kind;
    }
}

// The new instance is of the same object and so has the same event. A single "1:<id>" entry, with
// the listener's id, shows that it was not called. The null check keeps the hook from making more
// than one.
TEST_F(AsyncQueue, AnInstanceMadeInTheEventMissesIt) {
    CInstance* made = nullptr;
    Hook(1) = [&](CInstance*, CInstance*) {
        Log().push_back("event");
        if (made == nullptr) made = Create(0);
    };
    Async_PostDSMapEvent(Tagged("x"), 70);
    HTTP_ProcessAsync();
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:" + std::to_string(m_listener->id), "event"}));
}

// The hook posts in every event, so a phase that also served new entries would never end. The
// first phase delivers "start" and queues "again 1"; the second delivers that and queues "again
// 2".
TEST_F(AsyncQueue, AResultPostedDuringThePhaseWaitsForTheNext) {
    int posted = 0;
    Hook(1) = [&](CInstance*, CInstance*) {
        seen.push_back({g_CurrentEvent.subtype, g_AsyncLoadMap, Tag(g_AsyncLoadMap)});
        Async_PostDSMapEvent(Tagged(("again " + std::to_string(++posted)).c_str()), 70);
    };
    Async_PostDSMapEvent(Tagged("start"), 70);
    HTTP_ProcessAsync();
    EXPECT_EQ(Tags(), std::vector<std::string>{"70:start"});
    HTTP_ProcessAsync();
    EXPECT_EQ(Tags(), (std::vector<std::string>{"70:start", "70:again 1"}));
    // "again 2" is still queued and TearDown will deliver it. By then the local counter that the
    // hook captured by reference no longer exists, so the hook has to go first.
    Hook(1) = nullptr;
}

// The id alone cannot tell the result map from the script's new one, so the phase has to recognise
// its own map by something more before it frees it. The reuse of the id is checked first, because
// without it the survival of the new map would prove nothing.
TEST_F(AsyncQueue, AScriptDestroyingAsyncLoadKeepsTheMapItMakesNext) {
    int32_t made = -1;
    Hook(1) = [&](CInstance*, CInstance*) {
        DsMap_DeleteIndex(g_AsyncLoadMap);
        made = Tagged("script's own");
    };
    const int32_t map = Tagged("result");
    Async_PostDSMapEvent(map, 70);
    HTTP_ProcessAsync();
    EXPECT_EQ(made, map) << "the new map reuses the id";
    EXPECT_EQ(Tag(made), "script's own") << "and is not destroyed as the result map";
    DsMap_DeleteIndex(made);
}

TEST_F(AsyncQueue, APostedBufferLivesThroughItsEventOnly) {
    const int32_t buffer = Buffer_Create(8, buffer_fast, 1);
    bool seenInEvent = false;
    Hook(1) = [&](CInstance*, CInstance*) { seenInEvent = Buffer_GetFromIndex(buffer) != nullptr; };
    Async_PostDSMapEventWithBuffer(Tagged("recorded"), buffer, 73);
    HTTP_ProcessAsync();
    EXPECT_TRUE(seenInEvent);
    EXPECT_EQ(Buffer_GetFromIndex(buffer), nullptr) << "deleted after the event";

    // A script that deletes the buffer in the event and makes a new one under its id keeps the new one.
    const int32_t posted = Buffer_Create(8, buffer_fast, 1);
    int32_t made = -1;
    Hook(1) = [&](CInstance*, CInstance*) {
        Buffer_DestroyIndex(posted);
        made = Buffer_Create(8, buffer_fixed, 1);
    };
    Async_PostDSMapEventWithBuffer(Tagged("recorded"), posted, 73);
    HTTP_ProcessAsync();
    // The reuse of the id is asserted first: if the new buffer had another id, its survival would
    // say nothing about how the phase picks the buffer to delete.
    ASSERT_EQ(made, posted) << "the id is reused";
    EXPECT_NE(Buffer_GetFromIndex(made), nullptr);
    Buffer_FreeAll();
}

// The three phases run as follows. In the first the request is only created: work runs, no event.
// In the second it is receiving, 40 of 100 bytes, which gives one progress event and then the
// posted map, which has none of the four keys. In the third it is finished, and the callback's map
// holds only a tag, so the line shows question marks again.
TEST_F(AsyncQueue, ProgressEventsFireOncePerPhaseWhileReceiving) {
    std::vector<std::string> progress;
    Hook(1) = [&](CInstance*, CInstance*) {
        CDS_Map* map = DS_MapTable.Get(g_AsyncLoadMap);
        ASSERT_NE(map, nullptr);
        std::string line = std::to_string(g_CurrentEvent.subtype);
        for (const char* key : {"status", "url", "contentLength", "sizeDownloaded"}) {
            testvalues::Held name = testvalues::Held::Text(key);
            const DsPair* pair = map->Find(name.get());
            line += " " + (pair != nullptr ? testvalues::TextOf(pair->value) : std::string("?"));
        }
        progress.push_back(line);
    };
    auto* request = new HTTP_REQ_CONTEXT("http://x", 0, FinishedKind, nullptr, nullptr, false);
    int works = 0;
    // The request points at a local counter, so it must be finished and delivered before the test
    // returns; a later phase would write to a variable that is gone.
    request->userData = &works;
    request->work = [](HTTP_REQ_CONTEXT* entry) { ++*static_cast<int*>(entry->userData); };
    HTTP_ProcessAsync();
    EXPECT_TRUE(progress.empty());
    request->state = ASYNC_STATE_RECEIVING;
    request->contentLength = 100;
    request->bytesReceived = 40;
    Async_PostDSMapEvent(Tagged("posted"), 70); // a delivery restarts the walk: no second progress
    HTTP_ProcessAsync();
    request->bytesReceived = 100;
    request->state = ASYNC_STATE_FINISHED;
    HTTP_ProcessAsync();
    EXPECT_EQ(progress, (std::vector<std::string>{"62 1 http://x 100 40", "70 ? ? ? ?", "62 ? ? ? ?"}));
    EXPECT_EQ(works, 3) << "the per-frame work runs once per phase";
}

TEST_F(AsyncQueue, AScriptErrorInAnEventLeavesTheQueueAndTheLocksClean) {
    Hook(1) = [](CInstance*, CInstance*) { Code_RaiseErrorText("boom"); };
    const int32_t map = Tagged("x");
    Async_PostDSMapEvent(map, 70);
    Async_PostDSMapEvent(Tagged("y"), 70);
    EXPECT_EQ(testvalues::ErrorOf([] { HTTP_ProcessAsync(); }), "boom");
    EXPECT_EQ(g_AsyncLoadMap, -1);
    EXPECT_FALSE(DS_Exists(map, 1));
    bool locked = false;
    // The locks are tried from a second thread because the calling thread might be let through a
    // lock it still holds. If one had been left locked, the join would hang instead of reporting a
    // failure.
    std::thread other([&] {
        HttpMutexLock http;
        DsMutexLock ds;
        locked = true;
    });
    other.join();
    EXPECT_TRUE(locked);
    // The second result is still waiting, and with the raising hook in place the next phase would
    // end in the same error.
    Hook(1) = nullptr;
    HTTP_ProcessAsync();
    EXPECT_FALSE(Pending()) << "the second result is delivered by the next phase";
}

// At shut-down the queue is emptied: posted results go with their map and buffer, a request stays its
// owner's, and a game started afterwards receives nothing of the old one.
TEST_F(AsyncQueue, ShutDownEmptiesTheQueue) {
    const int32_t map = Tagged("old game");
    const int32_t buffer = Buffer_Create(8, buffer_fixed, 1);
    Async_PostDSMapEventWithBuffer(map, buffer, 70);
    auto* request = new HTTP_REQ_CONTEXT("owned", 0, FinishedKind, nullptr, nullptr, false);
    // A finished request would be delivered by the next phase, so the empty result further down
    // shows that closing took it off the list.
    request->state = ASYNC_STATE_FINISHED;
    LoadSave_CloseAllFiles();
    {
        HttpMutexLock http;
        EXPECT_EQ(Async_ListHead(), nullptr);
    }
    EXPECT_FALSE(DS_Exists(map, 1));
    EXPECT_EQ(Buffer_GetFromIndex(buffer), nullptr);
    // Closing only unlinked the request, so its owner deletes it. This must come before the last
    // check, since its header map would otherwise still be counted.
    delete request;
    HTTP_ProcessAsync();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(Pending());
}
