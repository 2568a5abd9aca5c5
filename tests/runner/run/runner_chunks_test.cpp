/*
 * Builds small game files in memory with the chunk writer, loads them, and checks what the
 * runner's chunk readers left in the object, timeline, room and window state. That state is
 * global, so the fixture registers the readers before each test and empties the tables after it.
 * The last test also follows one function id from the file's function list through the loaded
 * image into an event's code.
 */
#include "support/game_data_fixture.h"

#include "datawin/code_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/name_chunks.h"
#include "datawin/object_chunk.h"
#include "datawin/room_chunk.h"
#include "datawin/writer.h"
#include "instance/events/timeline.h"
#include "instance/instances/event.h"
#include "instance/instances/object.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runner/run/runner_chunks.h"
#include "runner/state/window_state.h"
#include "script/code/byte_code.h"
#include "script/code/code.h"
#include "script/vm/vm_buffer.h"

#include <cstring>
#include <vector>

namespace {

// Stands in as the body of the registered functions; the tests need only their names and ids.
void NoOp(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

class RunnerChunksTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Runner_RegisterChunkReaders();
    }
    void TearDown() override {
        // These tables outlive a test, so they are emptied here, or the next load would start with
        // this one's entries.
        Room_FreeAll();
        Object_Free();
        TimeLine_Free();
        Code_FreeTable();
        GameDataTest::TearDown();
    }
};

TEST_F(RunnerChunksTest, TheExecutableReadsTheOrderObjectsTimeLinesAndRooms) {
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.lastInstanceId = 100500;
    // The order differs from the file's order, so Room_First returning 1 shows that it follows the
    // header and not the room index.
    header.roomOrder = {1, 0};
    DataWin_WriteGeneralHeader(w, header);
    ObjectInfo object;
    object.name = "obj_ram";
    DataWin_WriteObjects(w, {object}, 17);
    DataWin_WriteTimeLines(w, {{true, "tl_a", {}}});
    RoomInfo a, b;
    a.name = "rm_a";
    b.name = "rm_b";
    DataWin_WriteRooms(w, {a, b}, 17);
    ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
    EXPECT_EQ(Object_Find("obj_ram"), 0);
    EXPECT_EQ(TimeLine_Find("tl_a"), 0);
    EXPECT_EQ(Room_Find("rm_b"), 1);
    EXPECT_EQ(Room_First(), 1);
    EXPECT_EQ(Room_InstanceIds.Last(), 100500);
}

// The options' window colour becomes the window's clear colour, opaque, in either layout.
TEST_F(RunnerChunksTest, TheOptionsWindowColourBecomesTheClearColour) {
    for (const bool newer : {true, false}) {
        // Reset on each pass, or the second layout would pass on the colour left by the first.
        g_Window.colour = 0xFF000000u;
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        OptionsInfo options;
        options.windowColour = 0x123456;
        if (newer)
            DataWin_WriteOptions(w, options);
        else
            DataWin_WriteOptionsOlderLayout(w, options);
        ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
        EXPECT_EQ(g_Window.colour, 0xFF123456u) << (newer ? "newer layout" : "older layout");
    }
    g_Window.colour = 0xFF000000u;
}

// Older byte code is copied when its code record is made: an object's event code must be copied
// after FUNC has written the function's id into it, wherever FUNC lies in the file.
TEST_F(RunnerChunksTest, OlderEventCodeIsCopiedAfterFunctionIdsArePatchedIn) {
    // The order of registration gives the ids: show_message gets 0 and point_direction 1, so a
    // patched operand differs from the zero written in the code below.
    Function_Add("show_message", NoOp, 1);
    Function_Add("point_direction", NoOp, 4);
    CDataWinWriter w;
    GeneralHeaderInfo header;
    header.bytecodeVersion = 14;
    DataWin_WriteGeneralHeader(w, header);
    const uint32_t codeChunk = w.Pos();
    DataWin_WriteCode(w, {{"gml_Object_a_Create_0", {0xC0000000u, 0x00000000u}}}, 14);
    ObjectInfo object;
    object.name = "a";
    object.events = {{0, 0, 0}};
    // Objects are written before the functions, so reading strictly in file order would reach the
    // event's code while its operand is still 0.
    DataWin_WriteObjects(w, {object}, 14);
    // The code words follow the entry's name and size.
    const uint32_t entry = w.WordAt(codeChunk + 12);
    // The list names the call instruction at entry + 8; the id goes into the word after it, at
    // entry + 12.
    DataWin_WriteFunctionsOlder(w, {{"point_direction", {entry + 8}}});
    ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();

    const CEvent* event = Object_Get(0)->GetEvent(0, 0);
    ASSERT_NE(event, nullptr);
    ASSERT_NE(event->code, nullptr);
    ASSERT_NE(event->code->byteCode, nullptr);
    // The expected bytes come from the patched image and get the same conversion as the record's
    // own copy, so a copy made too early would differ in its operand.
    std::vector<uint8_t> expected(g_GameData.image->Bytes() + entry + 8,
                                  g_GameData.image->Bytes() + entry + 16);
    EXPECT_EQ(g_GameData.image->U32At(entry + 12), 1u); // the id of point_direction
    VM_ConvertOldByteCode(expected.data(), expected.size());
    ASSERT_EQ(event->code->byteCode->size, 8);
    EXPECT_EQ(std::memcmp(event->code->byteCode->code, expected.data(), 8), 0);
}

} // namespace
