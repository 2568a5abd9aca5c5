/*
 * Drives asynchronous buffer saves and loads through the script built-ins and checks what reaches
 * the save area, the target buffers and the listener. A request enters through buffer_save_async
 * or buffer_load_async, alone or between buffer_async_group_begin and buffer_async_group_end, and
 * its effects are looked for after HTTP_ProcessAsync, which the tests call by hand. The fixture's
 * listener turns an event into an entry of events by reading the map that g_AsyncLoadMap names
 * while the event runs. A test that must act inside the event replaces Hook(1), and events then
 * records nothing.
 */
#include "io/buffer/buffer_async.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "instance/instance_world.h"
#include "io/async_queue.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/buffer_builtins.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/async_load.h"
#include "storage/sandbox_path.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"
#include "support/save_area_world.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

using testvalues::Held;
using world::Event;
using world::Object;

namespace {

// A listener of Other 72 records each event's "id" and "status"; the buffer family is registered over
// a save area.
class BufferAsync : public InstanceWorld, public SaveArea {
  protected:
    // The built-ins must be registered before a test calls them by name. The last argument of
    // Event ties the event to code 1, the number Hook(1) replaces, and Create(0) makes the
    // instance without which no one would receive the event.
    void SetUp() override {
        InstanceWorld::SetUp();
        SetUpSaveArea();
        Buffer_InitFunctions();
        ASSERT_TRUE(LoadObjects({Object("listener", -1, {Event(7, 72, 1)})}));
        Create(0);
        Hook(1) = [this](CInstance*, CInstance*) {
            events.push_back({Number("id"), Number("status"), Number("error")});
        };
    }
    // Requests a test left pending are processed first, while the buffers and maps they refer to
    // still exist; the tables are freed after that, and the base world goes last because it was
    // set up first.
    void TearDown() override {
        HTTP_ProcessAsync();
        Buffer_FreeAll();
        Function_FreeTable();
        DS_FreeAll();
        TearDownSaveArea();
        InstanceWorld::TearDown();
    }

    // Reads one number from the current event's map. Without a map or without the key it answers
    // -99, which is neither a status nor an id the tests expect, so a missing key shows up as a
    // mismatch.
    static double Number(const char* key) {
        const CDS_Map* map = DS_MapTable.Get(g_AsyncLoadMap);
        if (map == nullptr) return -99;
        Held name = Held::Text(key);
        const DsPair* pair = map->Find(name.get());
        return pair != nullptr ? pair->value.val : -99;
    }

    static RValue Real(double x) { return testvalues::Real(x); }
    // The Held stays in m_texts as long as the fixture lives, so a text can be passed to several
    // calls of one test.
    RValue Text(const char* text) {
        m_texts.push_back(Held::Text(text));
        return *m_texts.back().get();
    }
    static double Call(const char* name, std::vector<RValue> args = {}) {
        return CallBuiltinNumber(name, std::move(args));
    }
    // An empty answer means that nothing was raised; the tests use this to show that a
    // buffer_delete went through.
    static std::string ErrorOf(const char* name, std::vector<RValue> args = {}) {
        return testvalues::ErrorOf([&] { CallBuiltin(name, std::move(args)); });
    }
    // A new grow buffer holding text.
    double BufferWith(const char* text) {
        // The buffer starts with size 0 and grows with the text, so its used size is the length of
        // the text and a save with size -1 writes just those bytes.
        const double id = Call("buffer_create", {Real(0), Real(buffer_grow), Real(1)});
        CallBuiltin("buffer_write", {Real(id), Real(buffer_text), Text(text)});
        return id;
    }
    static std::string Contents(double id) {
        const IBuffer* buffer = Buffer_GetFromIndex(static_cast<int32_t>(id));
        return buffer == nullptr ? "<none>"
                                 : std::string(reinterpret_cast<char*>(buffer->data), buffer->usedSize);
    }

    struct Seen {
        double id, status, error;
    };
    std::vector<Seen> events;

  private:
    std::vector<Held> m_texts;
};

} // namespace

TEST_F(BufferAsync, AnUngroupedSaveLandsInDefaultAndAnUngroupedLoadFindsIt) {
    const double source = BufferWith("saved bytes");
    const double saveId = Call("buffer_save_async", {Real(source), Text("slot.sav"), Real(0), Real(-1)});
    EXPECT_GE(saveId, 0);
    // Appending between the request and the pass tells a copy taken at the call from one taken at
    // the write, which would put "saved bytes changed" into the file.
    CallBuiltin("buffer_write", {Real(source), Real(buffer_text), Text(" changed")});
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "default" / "slot.sav")) << "written in the phase";
    HTTP_ProcessAsync();
    EXPECT_EQ(Read(Prefix() / "default" / "slot.sav"), "saved bytes") << "the bytes as they were requested";
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, saveId);
    EXPECT_EQ(events[0].status, 1);
    EXPECT_EQ(events[0].error, 0);

    // The file holds 11 bytes and the buffer has room for 2. The load is cut to "sa" and still
    // reports status 1, so a script cannot tell from the status that bytes were left out.
    const double target = Call("buffer_create", {Real(2), Real(buffer_fixed), Real(1)});
    const double loadId = Call("buffer_load_async", {Real(target), Text("slot.sav"), Real(0), Real(-1)});
    EXPECT_NE(loadId, saveId);
    HTTP_ProcessAsync();
    EXPECT_EQ(Contents(target), "sa") << "a fixed buffer takes what fits";
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].id, loadId);
    EXPECT_EQ(events[1].status, 1);
}

TEST_F(BufferAsync, AGameFolderFileLoadsByTheBareNameAndAMissingFileGivesStatusZero) {
    Write(Game() / "level.dat", "from the game");
    const double target = Call("buffer_create", {Real(0), Real(buffer_grow), Real(1)});
    // The offset 5 applies to the buffer and the size 4 to the bytes taken from the file: the
    // empty buffer grows to 9 bytes, five zeros followed by "from".
    Call("buffer_load_async", {Real(target), Text("level.dat"), Real(5), Real(4)});
    const double missing = Call("buffer_create", {Real(0), Real(buffer_grow), Real(1)});
    Call("buffer_load_async", {Real(missing), Text("nowhere.dat"), Real(0), Real(-1)});
    HTTP_ProcessAsync();
    EXPECT_EQ(Contents(target), std::string(5, '\0') + "from") << "4 bytes at offset 5";
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].status, 0) << "the newest request first: the missing file";
    EXPECT_EQ(events[1].status, 1);
}

TEST_F(BufferAsync, APendingLoadHoldsItsBufferUntilItsEvent) {
    Write(Prefix() / "default" / "a.bin", "abc");
    const double target = Call("buffer_create", {Real(4), Real(buffer_fixed), Real(1)});
    Call("buffer_load_async", {Real(target), Text("a.bin"), Real(0), Real(-1)});
    EXPECT_EQ(ErrorOf("buffer_delete", {Real(target)}), "Cannot delete buffer, it's in use by 1 others");
    // Starts as true, so it does not prove by itself that the hook ran; the check that the buffer
    // is gone does, since the hook is what deletes it.
    bool deletableInEvent = true;
    // The hook refers to locals of this test, so the load has to be processed before the test
    // returns and not in the pass that TearDown makes.
    Hook(1) = [&](CInstance*, CInstance*) {
        deletableInEvent = ErrorOf("buffer_delete", {Real(target)}).empty();
    };
    HTTP_ProcessAsync();
    EXPECT_TRUE(deletableInEvent) << "released before the event";
    EXPECT_EQ(Buffer_GetFromIndex(static_cast<int32_t>(target)), nullptr);
}

TEST_F(BufferAsync, AGroupCollectsItsRequestsIntoItsFolderAndReportsOnce) {
    const double first = BufferWith("one");
    const double second = BufferWith("two");
    CallBuiltin("buffer_async_group_begin", {Text("slot1")});
    // Inside a group -1 means the request was gathered, not refused; the id that the event will
    // carry is handed out by buffer_async_group_end.
    EXPECT_EQ(Call("buffer_save_async", {Real(first), Text("a.txt"), Real(0), Real(-1)}), -1);
    // The size is cut to what the source has: from offset 1, "two" offers 2 of the 10 bytes asked
    // for, so the file gets "wo".
    EXPECT_EQ(Call("buffer_save_async", {Real(second), Text("b.txt"), Real(1), Real(10)}), -1);
    // The first request fixed the group as a saving one. The refused load and the refused second
    // begin leave the group open with its two saves, as the files and the single event show
    // afterwards.
    EXPECT_EQ(ErrorOf("buffer_load_async", {Real(first), Text("a.txt"), Real(0), Real(-1)}),
              "mixing async save and loads in the same group");
    EXPECT_EQ(ErrorOf("buffer_async_group_begin", {Text("other")}), "only one buffer group at a time");
    const double id = Call("buffer_async_group_end");
    EXPECT_GE(id, 0);
    HTTP_ProcessAsync();
    EXPECT_EQ(Read(Prefix() / "slot1" / "a.txt"), "one");
    EXPECT_EQ(Read(Prefix() / "slot1" / "b.txt"), "wo");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, id);

    EXPECT_EQ(ErrorOf("buffer_async_group_end"), "no matching buffer_group_begin");
    // The name becomes a folder of the save area, as slot1 did above, so separators of either
    // direction are refused along with blanks and tabs.
    for (const char* name : {"a b", "a/b", "a\\b", "a\tb"})
        EXPECT_EQ(ErrorOf("buffer_async_group_begin", {Text(name)}),
                  "Group name should not contain whitespace or slash characters.")
            << name;
    CallBuiltin("buffer_async_group_begin", {Text("empty")});
    EXPECT_EQ(ErrorOf("buffer_async_group_end"), "no content in group to save");
    EXPECT_EQ(ErrorOf("buffer_async_group_begin", {Text("again")}), "only one buffer group at a time")
        << "the empty group stays open";
    // The open group needs a request before it can be ended. The save is left for the pass in
    // TearDown.
    CallBuiltin("buffer_save_async", {Real(first), Text("c.txt"), Real(0), Real(-1)});
    CallBuiltin("buffer_async_group_end");
}

namespace {

// Calls the built-in with the heap failing: its result, or NaN when memory refused it (std::bad_alloc).
double CallWithHeapFailing(const char* name, std::vector<RValue> args) {
    // The lookup and the result are prepared before the heap starts to fail, so a refusal can come
    // from the built-in itself and not from this helper.
    const BuiltinFunctionPtr function = BuiltinByName(name);
    // A built-in that returns without writing a result leaves -99, which differs from the
    // refusal's -1.
    Held result(testvalues::Real(-99));
    try {
        const ScopedHeapFailure failing;
        function(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    } catch (const std::bad_alloc&) {
        // NaN compares unequal to every number, so a test that expects -1 also fails when the
        // exception escapes from the built-in.
        return std::nan("");
    }
    return result.get()->val;
}

} // namespace

TEST_F(BufferAsync, ARequestMemoryCannotHoldIsRefusedWithoutHoldingItsBuffer) {
    const double source = BufferWith("bytes");
    const double target = Call("buffer_create", {Real(4), Real(buffer_fixed), Real(1)});
    // Made while the heap still works, because the calls below should fail in the built-in and not
    // in building its arguments.
    const RValue name = Text("lost.sav");
    // The old content serves both ways: it would be overwritten by a save that went through, and
    // it would appear in the target after a load that did.
    Write(Prefix() / "default" / "lost.sav", "old");
    EXPECT_EQ(CallWithHeapFailing("buffer_save_async", {Real(source), name, Real(0), Real(-1)}), -1);
    EXPECT_EQ(CallWithHeapFailing("buffer_load_async", {Real(target), name, Real(0), Real(-1)}), -1);
    CallBuiltin("buffer_async_group_begin", {Text("g")});
    // Within a group -1 is also the answer of a gathered request, so the result alone proves
    // nothing; the "no content" error of the next line does.
    EXPECT_EQ(CallWithHeapFailing("buffer_load_async", {Real(target), name, Real(0), Real(-1)}), -1);
    EXPECT_EQ(ErrorOf("buffer_async_group_end"), "no content in group to save") << "nothing was gathered";
    Call("buffer_load_async", {Real(target), name, Real(0), Real(-1)});
    // The failed end must lose neither the group nor its load, so that a script can try again once
    // memory is there.
    EXPECT_EQ(CallWithHeapFailing("buffer_async_group_end", {}), -1) << "the request cannot be made";
    HTTP_ProcessAsync();

    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Read(Prefix() / "default" / "lost.sav"), "old");
    EXPECT_EQ(Contents(target), "") << "nothing loaded";
    // Exactly one hold is left, that of the gathered load. Had either refused load taken one, the
    // count would be higher.
    EXPECT_EQ(ErrorOf("buffer_delete", {Real(target)}), "Cannot delete buffer, it's in use by 1 others")
        << "the group stayed open with its load";
    EXPECT_GE(Call("buffer_async_group_end"), 0);
    HTTP_ProcessAsync();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(ErrorOf("buffer_delete", {Real(target)}), "") << "no load kept its hold";
}

// Each request refused once, the refusal not raised: the call is either refused with -1, holding nothing,
// or makes a request that does its work; never a request that was made only to fail.
TEST_F(BufferAsync, ARequestWithOneRefusalIsRefusedOrWorks) {
    // The load needs an existing file, since a missing one gives status 0 for a reason that has
    // nothing to do with memory.
    Write(Prefix() / "default" / "one.sav", "abc");
    for (const char* name : {"buffer_save_async", "buffer_load_async"}) {
        const double buffer = BufferWith("xyz");
        double id = -1;
        const RValue file = Text("one.sav");
        const bool ran = heapcountdown::EachSingleRefusal(
            [&] {
                // Reset before the call, because a throw skips the assignment and would leave the
                // id of the previous run.
                id = -1;
                id = Call(name, {Real(buffer), file, Real(0), Real(-1)});
            },
            [&](bool threw) {
                // Each run must be judged by its own events; the pass also finishes its request,
                // so no hold is carried into the next run.
                events.clear();
                HTTP_ProcessAsync();
                if (threw || id < 0) {
                    EXPECT_TRUE(events.empty()) << name;
                } else {
                    ASSERT_EQ(events.size(), 1u) << name;
                    EXPECT_EQ(events[0].id, id) << name;
                    EXPECT_EQ(events[0].status, 1) << name;
                }
            });
        EXPECT_TRUE(ran) << name;
        EXPECT_EQ(ErrorOf("buffer_delete", {Real(buffer)}), "") << name << ": no load kept its hold";
    }
}

// Each of the two loads would be fine alone. Where the files come from is looked at when the group
// ends: saved.dat lies in the group's folder, bundled.dat in the game folder, so one of two is a
// bundle file.
TEST_F(BufferAsync, AMixedLoadGroupIsRefusedAndReleasesItsBuffers) {
    Write(Game() / "bundled.dat", "bundle");
    Write(Prefix() / "g" / "saved.dat", "save");
    const double first = Call("buffer_create", {Real(8), Real(buffer_fixed), Real(1)});
    const double second = Call("buffer_create", {Real(8), Real(buffer_fixed), Real(1)});
    CallBuiltin("buffer_async_group_begin", {Text("g")});
    Call("buffer_load_async", {Real(first), Text("saved.dat"), Real(0), Real(-1)});
    Call("buffer_load_async", {Real(second), Text("bundled.dat"), Real(0), Real(-1)});
    std::string error;
    EXPECT_EQ(DebugConsoleOutput([&] { error = ErrorOf("buffer_async_group_end"); }),
              "LOAD: checking file bundled.dat\nLOAD: numFiles 2, numBundleFiles 1\n");
    EXPECT_EQ(error, "Do not mix buffer loads from bundle and savedata in one group.");
    // No pass has run since the refusal, so the holds must have been let go by the failing end
    // itself.
    EXPECT_EQ(ErrorOf("buffer_delete", {Real(first)}), "");
    EXPECT_EQ(ErrorOf("buffer_delete", {Real(second)}), "");
    CallBuiltin("buffer_async_group_begin", {Text("next")});
    CallBuiltin("buffer_save_async",
                {Real(Call("buffer_create", {Real(1), Real(0), Real(1)})), Text("x"), Real(0), Real(-1)});
    EXPECT_GE(Call("buffer_async_group_end"), 0) << "the refused group was closed";
    HTTP_ProcessAsync();
    EXPECT_EQ(events.size(), 1u) << "the refused group reports nothing";
}

TEST_F(BufferAsync, AbsoluteNamesSkipTheGroupFolderAndOptionsAreAccepted) {
    const std::string inPrefix = (Prefix() / "abs" / "x.bin").string();
    const double source = BufferWith("abs");
    CallBuiltin("buffer_async_group_begin", {Text("grp")});
    CallBuiltin("buffer_save_async", {Real(source), Text(inPrefix.c_str()), Real(0), Real(-1)});
    CallBuiltin("buffer_async_group_end");
    HTTP_ProcessAsync();
    EXPECT_EQ(Read(inPrefix), "abs");

    // The answer does not tell whether an option is known: savepadindex and temprloc give 0 just
    // as the unknown colour does, and for colour the console line makes the difference.
    EXPECT_EQ(Call("buffer_async_group_option", {Text("showdialog"), Real(1)}), 1);
    EXPECT_EQ(Call("buffer_async_group_option", {Text("slottitle"), Text("Slot")}), 1);
    EXPECT_EQ(Call("buffer_async_group_option", {Text("savepadindex"), Real(2)}), 0);
    const std::string elsewhere = (Root() / "elsewhere").string();
    // This option has an effect in spite of its 0: the folder joins the write list, so that a file
    // below it matches.
    EXPECT_EQ(Call("buffer_async_group_option", {Text("temprloc"), Text(elsewhere.c_str())}), 0);
    EXPECT_TRUE(SandboxPath_Match(&g_SandboxWriteList, (elsewhere + "/f.bin").c_str()));
    EXPECT_EQ(DebugConsoleOutput([&] {
                  EXPECT_EQ(Call("buffer_async_group_option", {Text("colour"), Real(1)}), 0);
              }),
              "unknown option colour passed to F_BUFFER_Async_Group_Option\n");
}

// A buffer posted with an event is deleted after the event; when the event starts a load into it, the
// deletion waits for that load (which lets go before its own event): the id is not handed out again
// meanwhile, so the load cannot fill another buffer.
TEST_F(BufferAsync, APostedBufferLoadedIntoInItsEventLivesUntilTheLoadIsDone) {
    Write(Prefix() / "default" / "a.bin", "abc");
    const double posted = Call("buffer_create", {Real(4), Real(buffer_fixed), Real(1)});
    // The map carries the single pair posted = 1, by which the hook tells this event from that of
    // the load it starts.
    Async_PostDSMapEventWithBuffer(DsMap_CreateFromPairs(1, "posted", 1.0, nullptr),
                                   static_cast<int32_t>(posted), 72);
    double loadStatus = -1;
    // Runs twice, once in each pass. The load's map has no "posted", so Number gives -99 there and
    // the status is recorded.
    Hook(1) = [&](CInstance*, CInstance*) {
        if (Number("posted") == 1)
            Call("buffer_load_async", {Real(posted), Text("a.bin"), Real(0), Real(-1)});
        else
            loadStatus = Number("status");
    };
    HTTP_ProcessAsync();
    ASSERT_NE(Buffer_GetFromIndex(static_cast<int32_t>(posted)), nullptr) << "kept for the load";
    // A new buffer takes the lowest free slot, so an id other than posted shows that the slot is
    // still occupied.
    const double other = Call("buffer_create", {Real(4), Real(buffer_fixed), Real(1)});
    EXPECT_NE(other, posted);
    HTTP_ProcessAsync();
    EXPECT_EQ(loadStatus, 1);
    EXPECT_EQ(Buffer_GetFromIndex(static_cast<int32_t>(posted)), nullptr) << "deleted once the load let go";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_GetFromIndex(static_cast<int32_t>(other))->data), 4),
              std::string(4, '\0'));
}

// Loads are held apart from readers: two loads of one group into one empty grow buffer both land, while
// a reader holding the buffer in place (as a buffer sound does) keeps it from growing and the load
// reports status 0. A load follows its buffer, not the id: a buffer the engine destroyed and whose id
// went to a new one gives that one neither bytes nor a hold.
TEST_F(BufferAsync, LoadsAreHeldApartFromReadersAndFollowTheirBuffer) {
    Write(Prefix() / "g" / "a.bin", "first");
    Write(Prefix() / "g" / "b.bin", "second");
    const double target = Call("buffer_create", {Real(0), Real(buffer_grow), Real(1)});
    CallBuiltin("buffer_async_group_begin", {Text("g")});
    Call("buffer_load_async", {Real(target), Text("a.bin"), Real(0), Real(-1)});
    // The offset lies far behind the first load's 5 bytes. Both land only if the buffer can grow
    // to 106: "first", 95 zeros, then "second" from 100.
    Call("buffer_load_async", {Real(target), Text("b.bin"), Real(100), Real(-1)});
    CallBuiltin("buffer_async_group_end");
    CallBuiltin("buffer_resize", {Real(target), Real(10)});
    EXPECT_EQ(Buffer_GetFromIndex(static_cast<int32_t>(target))->size, 10) << "a pending load lets it resize";
    HTTP_ProcessAsync();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, 1);
    EXPECT_EQ(Contents(target), "first" + std::string(95, '\0') + "second");

    const double readId = Call("buffer_create", {Real(0), Real(buffer_grow), Real(1)});
    IBuffer* read = Buffer_GetFromIndex(static_cast<int32_t>(readId));
    // Plays the reader by raising the count directly; Buffer_EndUse below gives this use back.
    ++read->users;
    Call("buffer_load_async", {Real(readId), Text("g/a.bin"), Real(0), Real(-1)});
    HTTP_ProcessAsync();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].status, 0) << "the bytes could not be taken";
    Buffer_EndUse(read);

    const double gone = Call("buffer_create", {Real(0), Real(buffer_grow), Real(1)});
    Call("buffer_load_async", {Real(gone), Text("g/a.bin"), Real(0), Real(-1)});
    // Destroys the buffer in spite of the pending load, where buffer_delete would refuse because
    // of the hold.
    Buffer_DestroyIndex(static_cast<int32_t>(gone));
    const double reused = Call("buffer_create", {Real(8), Real(buffer_fixed), Real(1)});
    // The rest of the test means something only if the id was really reused, so a different id
    // ends it here.
    ASSERT_EQ(reused, gone);
    // The message names an index at which a buffer does exist again; what is gone is the buffer
    // the load was made for, so there is no hold to give back.
    EXPECT_EQ(DebugConsoleOutput([] { HTTP_ProcessAsync(); }),
              "Attempting to dec buffer ref count on buffer that doesn't exist index: " +
                  std::to_string(static_cast<int32_t>(gone)) + "\n");
    EXPECT_EQ(Contents(reused), "") << "nothing was written into it";
    EXPECT_EQ(ErrorOf("buffer_delete", {Real(reused)}), "") << "no hold was taken on it";
}
