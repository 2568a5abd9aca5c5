// The "buffers" family of the integrity check: buffers of every kind with a gathered and a queued load
// report nothing, and each rule broken on them, one at a time, is reported.
#include "base/integrity/integrity_check.h"
#include "io/async_queue.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_async.h"
#include "io/buffer/buffer_table.h"
#include "io/buffer/buffer_world.h"
#include "io/io_integrity.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Keeps four buffers of different kinds and two loads under way, so that the check has live
// buffers and load entries to walk. The sizes and alignments set here are what the expected
// messages below refer to: fixed has size 8 and alignment 4, so a used size of 9 or an alignment
// phase of 4 is just out of range.
class BufferIntegrity : public BufferWorld {
  protected:
    void SetUp() override {
        BufferWorld::SetUp();
        Io_AddIntegrityFamilies();
        fixed = Buffer_Create(8, buffer_fixed, 4);
        fast = Buffer_Create(8, buffer_fast, 1);
        grow = Buffer_Create(0, buffer_grow, 1);
        wrap = Buffer_Create(5, buffer_wrap, 2);
        // A load queued at once and one gathered in an open group.
        Call("buffer_load_async", {Number(grow), Text("queued.bin"), Number(0), Number(-1)});
        // Opened only after the first load, so grow's request is already queued while fixed's
        // stays in g_BufferAsyncPending.loads for as long as the group is open.
        CallBuiltin("buffer_async_group_begin", {Text("slot")});
        Call("buffer_load_async", {Number(fixed), Text("gathered.bin"), Number(0), Number(-1)});
    }
    void TearDown() override {
        // The group is closed first, so that the gathered load has left the open group before
        // requests are processed and the world is torn down.
        CallBuiltin("buffer_async_group_end");
        HTTP_ProcessAsync();
        BufferWorld::TearDown();
    }

    // Runs the check afresh on each call and keeps just the rule texts; an empty vector means
    // nothing was reported.
    static std::vector<std::string> Rules() {
        std::vector<std::string> rules;
        for (const IntegrityFault& fault : Integrity_Check("buffers"))
            rules.push_back(fault.rule);
        return rules;
    }

    int32_t fixed = -1, fast = -1, grow = -1, wrap = -1;
};

// Sets a field for the life of the scope.
template <typename T> struct Swap {
    T& field;
    T saved;
    // saved copies the old value before the body overwrites the field. The destructor puts it back
    // when the lambda's scope ends, which is after check() has run.
    Swap(T& f, T value) : field(f), saved(f) { field = value; }
    ~Swap() { field = saved; }
};

TEST_F(BufferIntegrity, BuffersWithGatheredAndQueuedLoadsReportNothing) {
    EXPECT_EQ(BufferOf(grow).pendingLoads, 1);
    EXPECT_EQ(BufferOf(fixed).pendingLoads, 1);
    EXPECT_EQ(Rules(), std::vector<std::string>{});
    // The two writes need 6 bytes and wrap has 5, so the second runs over the end; the state it
    // leaves must still pass.
    CallBuiltin("buffer_write", {Number(wrap), Number(buffer_u16), Number(7)});
    CallBuiltin("buffer_write", {Number(wrap), Number(buffer_u32), Number(7)});
    // Position 100 is far beyond the 8 bytes of fixed, yet seeking there must not leave a state
    // that counts as broken.
    CallBuiltin("buffer_seek", {Number(fixed), Number(0), Number(100)});
    EXPECT_EQ(Rules(), std::vector<std::string>{});
}

TEST_F(BufferIntegrity, EachBrokenRuleIsReported) {
    IBuffer& buffer = BufferOf(fixed);
    IBuffer& other = BufferOf(fast);
    BufferAsyncPending& pending = g_BufferAsyncPending;
    // One entry serves both save cases: its size is 4 but no bytes are given to it. It lives on
    // the stack, so it may be linked into pending.saves only while a Swap is in scope.
    BufferAsyncEntry save;
    save.size = 4;
    std::vector<std::string> rules;
    // Stores the result outside the lambda, because the fault is mended before the loop looks at
    // the messages.
    const auto check = [&] { rules = Rules(); };
    // Cases that need a buffer without loads or holds use other: its true load count is 0, so
    // setting 1 is a mismatch, whereas fixed already counts 1.
    const struct {
        const char* name;
        std::function<void()> breakAndCheck; // breaks one rule, checks, and mends it again
        const char* expected;
    } cases[] = {
        {"kind", [&] { Swap<int32_t> s(buffer.kind, 9); check(); }, "buffer's kind 9 is none of the five"},
        {"fast kind", [&] { Swap<int32_t> s(buffer.kind, buffer_fast); check(); }, "buffer of kind 3 is not a fast buffer"},
        {"alignment", [&] { Swap<int32_t> s(buffer.alignment, 3); check(); }, "alignment 3 is not a power of two"},
        {"phase", [&] { Swap<int32_t> s(buffer.alignPhase, 4); check(); }, "alignment phase 4 lies outside its alignment 4"},
        {"used size", [&] { Swap<int32_t> s(buffer.usedSize, 9); check(); }, "buffer's used size 9 lies outside its size 8"},
        {"position", [&] { Swap<int32_t> s(buffer.position, -1); check(); }, "buffer's position -1 is negative"},
        {"block", [&] { Swap<int32_t> s(buffer.size, 64); check(); }, "buffer's 64 bytes at offset"},
        {"no data", [&] { Swap<uint8_t*> s(buffer.data, nullptr); check(); }, "buffer of size 8 has no data"},
        {"holds", [&] { Swap<int32_t> s(other.users, -1); check(); }, "hold counts are negative"},
        {"pending loads", [&] { Swap<int32_t> s(other.pendingLoads, 1); check(); },
         "buffer counts 1 pending loads, 0 load entries name it"},
        {"destroy under", [&] { Swap<int32_t> s(other.destroyWhenUnused, 30); check(); }, "waits to be destroyed under id 30"},
        {"destroy without holds", [&] { Swap<int32_t> s(other.destroyWhenUnused, fast); check(); },
         "waits to be destroyed for holds it no longer has"},
        {"serial", [&] { Swap<uint64_t> s(other.serial, 0); check(); }, "slot's serial"},
        {"group closed", [&] { Swap<char*> s(pending.group, nullptr); check(); }, "requests are gathered while no group is open"},
        {"saves and loads",
         [&] {
             // The load gathered in SetUp is still listed, so linking one save is enough to fill
             // both lists.
             Swap<BufferAsyncEntry*> s(pending.saves, &save);
             check();
         },
         "the open group gathers both saves and loads"},
        {"save bytes",
         [&] {
             // The same break as in the case before, looked at for its second message, since one
             // fault can report several rules.
             Swap<BufferAsyncEntry*> s(pending.saves, &save);
             check();
         },
         "a gathered save of 4 bytes holds no bytes"},
        {"load of a gone buffer", [&] { Swap<uint64_t> s(pending.loads->bufferSerial, 0); check(); },
         "a gathered load names a buffer that is gone"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.breakAndCheck();
        bool found = false;
        // Looks for a part of any message, as a break may report further rules and some texts go
        // on with details left out here.
        for (const std::string& rule : rules)
            found = found || rule.find(test.expected) != std::string::npos;
        EXPECT_TRUE(found) << "expected \"" << test.expected << "\" among " << testing::PrintToString(rules);
        // Checks again after the Swap has ended, so that no fault leaks into the next case and
        // satisfies it by accident.
        EXPECT_EQ(Rules(), std::vector<std::string>{}) << "mended again";
    }
}

} // namespace
