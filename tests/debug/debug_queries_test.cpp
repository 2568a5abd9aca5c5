// The debugger's data queries, driven through Debug_WriteQuery with request bytes as the link hands
// them over, and checked on the reply bytes.
#include "debug/query/debug_queries.h"

#include "base/threads/thread.h"
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_tables.h"
#include "debug/debugger_instance.h"
#include "debug/query/debug_expression.h"
#include "debug/query/debug_instance_record.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/skeletal_sprite.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "runtime/values/code_error.h"
#include "runtime/state/loaded_game.h"
#include "script/interpreter_world.h"
#include "script/vm/vm_debugger.h"
#include "runtime/registries/code_function.h"
#include "script/code/code.h"
#include "script/vm/vm_buffer.h"
#include "sprite/sprite_table.h"
#include "support/console_capture.h"
#include "support/debug_request_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using testvalues::Held;

using Request = debugtest::RequestBytes;

// Reads a reply's values in order; a read past the end fails the test.
struct Reply {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    // Values are copied out with memcpy because a counted string can leave the cursor unaligned. A
    // read past the end moves the cursor to the end and returns zero, so later reads fail as well
    // instead of picking up stray bytes.
    template <typename T> T Get() {
        T value{};
        if (at + sizeof(T) > bytes.size()) {
            ADD_FAILURE() << "read past the reply at " << at;
            at = bytes.size();
            return value;
        }
        std::memcpy(&value, bytes.data() + at, sizeof(T));
        at += sizeof(T);
        return value;
    }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t S32() { return Get<int32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    float F32() { return Get<float>(); }
    double F64() { return Get<double>(); }
    // The length word counts the closing NUL: "hp" arrives as 3, 'h', 'p', 0. A length of zero is
    // therefore malformed, and after a bad length the cursor stays just behind the length word.
    std::string Text() {
        const uint32_t length = U32();
        if (length == 0 || at + length > bytes.size()) {
            ADD_FAILURE() << "bad counted string";
            return {};
        }
        std::string text(reinterpret_cast<const char*>(bytes.data() + at), length - 1);
        EXPECT_EQ(bytes[at + length - 1], 0) << "counted strings end with a NUL";
        at += length;
        return text;
    }
    // A number-kind value: its kind word, then the f64.
    double Number() {
        // A wrong kind is reported but the eight bytes after it are still consumed, so one
        // mismatch can shift the reads that follow.
        EXPECT_EQ(U32(), RVK_NUMBER);
        return F64();
    }
    bool AtEnd() const { return at == bytes.size(); }
};

// Fixture around one round trip: a test fills the tables, Query turns request bytes into a Reply,
// and the test reads that reply strictly in order. What the link would supply, such as the paused
// flag, the console queue and the last error, sits in members that a test changes before it asks.
class DebugQueries : public vmtest::InterpreterWorld {
  protected:
    void TearDown() override {
        // Lists, stacks, queues and maps that tests put in the tables are left to this call; grids
        // and buffers are released by the ids that Grid and Buffer noted.
        DS_FreeAll();
        for (int32_t id : m_grids)
            delete DS_GridTable.Take(id);
        for (int32_t id : m_buffers)
            Buffer_DestroyIndex(id);
        // Evaluating an expression leaves a hidden instance behind in this global. It is deleted
        // and cleared here, before the base teardown, so the next test starts without one.
        if (DebuggerInstance != nullptr) {
            delete DebuggerInstance;
            DebuggerInstance = nullptr;
        }
        InterpreterWorld::TearDown();
    }

  public:
    // A public way to the protected Query, for the script function PauseQuery, which is not a
    // member of the fixture.
    Reply Ask(int32_t command, const Request& request) { return Query(command, request); }

  protected:
    // Runs one command and returns the bytes written. When consumed is given, it receives the read
    // position in the request, which shows how much of the packet the query took.
    Reply Query(int32_t command, const Request& request, size_t* consumed = nullptr) {
        // The input buffer wants writable memory and the request is const, so it is laid over a
        // local copy that lives until the query returns. An empty request is passed as a null
        // pointer with size 0.
        std::vector<uint8_t> packet = request.bytes;
        Buffer_Standard in(packet.empty() ? nullptr : packet.data(), static_cast<int32_t>(packet.size()),
                           buffer_fixed, 1, false);
        Buffer_Standard out(16, buffer_grow, 1);
        Debug_WriteQuery(command, &in, &out, link);
        if (consumed != nullptr) *consumed = static_cast<size_t>(in.position);
        return Reply{std::vector<uint8_t>(out.data, out.data + out.position)};
    }

    // Adds a list holding 0 to count - 1 to the table. The id is not returned: callers address the
    // list as index 0, which holds while it is the first list of the test.
    static CDS_List* NumberList(int32_t count) {
        auto* list = new CDS_List();
        for (int32_t i = 0; i < count; ++i) {
            RValue value = testvalues::Real(i);
            list->Add(&value);
        }
        EXPECT_GE(DS_ListTable.Add(list), 0);
        return list;
    }
    int32_t Grid(int32_t width, int32_t height) {
        const int32_t id = DS_CreateGrid(width, height);
        m_grids.push_back(id);
        for (int32_t x = 0; x < width; ++x)
            for (int32_t y = 0; y < height; ++y) {
                // The value names its cell: column 3, row 0 holds 300 and column 1, row 2 holds
                // 102. This stays unambiguous while a grid has at most 100 rows.
                RValue value = testvalues::Real(x * 100 + y);
                DS_GridTable.Get(id)->StoreCell(DS_GridTable.Get(id)->Cell(x, y), &value);
            }
        return id;
    }
    int32_t Buffer(int32_t size) {
        const int32_t id = Buffer_Create(size, buffer_fixed, 1);
        m_buffers.push_back(id);
        IBuffer* buffer = Buffer_GetFromIndex(id);
        for (int32_t i = 0; i < size; ++i)
            buffer->data[i] = static_cast<uint8_t>(i * 7);
        return id;
    }

    // A compiled expression of the assembled source with no names, strings or patches.
    static Request& Expression(Request& request, const std::string& source) {
        const std::vector<uint32_t> words = DataWin_Assemble(source).words;
        request.Block("watch").U32(static_cast<uint32_t>(words.size() * 4)).Raw(words);
        // Four empty counts close an expression. Other tests fill the first with variable names
        // and their patches, the third with strings and the fourth with patch positions.
        return request.U32(0).U32(0).U32(0).U32(0);
    }

    // The console queue the paused state empties.
    static std::string& Console() {
        // Kept in a static because TakeConsole is a static function handed to the link and has no
        // fixture to reach. Text left here would carry over to the next test that takes it.
        static std::string console;
        return console;
    }
    static bool TakeConsole(std::string* text) {
        // The swap puts the caller's previous text into the queue, so the clear is needed to leave
        // the queue empty.
        text->swap(Console());
        Console().clear();
        return true;
    }
    std::string lastError;
    // 1234 and 5678 are marker values that come back in the paused state's reply. The fourth value
    // is the end of the global variable ids, eight past 100000, and lastError is passed by address
    // so that the query can empty it once sent.
    DebugLinkView link{false, 1234, 5678, 100000 + 8, TakeConsole, &lastError};

  private:
    std::vector<int32_t> m_grids;
    std::vector<int32_t> m_buffers;
};

// Data structures page 50 elements at a time; a whole grid goes only when it has at most 400 cells.
TEST_F(DebugQueries, DataStructuresArePagedFromTheirStart) {
    // Ten more than one page holds, so a request from 0 has to stop short of the end.
    NumberList(60);
    // 10 by 40 is exactly the 400 cells that may go whole; the 21 by 20 grid below has 420 and is
    // just over.
    const int32_t tall = Grid(10, 40);
    const int32_t wide = Grid(21, 20);
    struct Row {
        uint32_t kind, index;
        int32_t start;
        std::vector<uint32_t> header; // what follows start in the reply before the values
        uint32_t values;
        double first; // the first value sent
    };
    // List rows: from 20, 60 - 20 = 40 values remain; from 0, the page limit gives 50; from 60,
    // nothing is left; and -1 asks for the size alone. Grid starts are columns and the third
    // header word counts the columns that follow: column 3 of the tall grid sends its 40 rows
    // beginning with 300, and column 10 is past the last.
    const Row rows[] = {
        {0, 0, -1, {60, 0}, 0, 0},
        {0, 0, 20, {60, 40}, 40, 20},
        {0, 0, 0, {60, 50}, 50, 0},
        {0, 0, 60, {60, 0}, 0, 0},
        {5, static_cast<uint32_t>(tall), -1, {10, 40, 10}, 400, 0},
        {5, static_cast<uint32_t>(wide), -1, {21, 20, 0}, 0, 0},
        {5, static_cast<uint32_t>(tall), 3, {10, 40, 1}, 40, 300},
        {5, static_cast<uint32_t>(tall), 10, {10, 40, 0}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " start " << row.start);
        Reply reply = Query(13, Request().U32(1).U32(row.kind).U32(row.index).S32(row.start));
        EXPECT_EQ(reply.U32(), 1u);
        EXPECT_EQ(reply.U32(), row.kind);
        EXPECT_EQ(reply.U32(), row.index);
        // A negative start is echoed as 0, so the reply does not tell -1 from 0 here; the count
        // that follows does.
        EXPECT_EQ(reply.U32(), static_cast<uint32_t>(row.start < 0 ? 0 : row.start));
        for (uint32_t word : row.header)
            EXPECT_EQ(reply.U32(), word);
        for (uint32_t n = 0; n < row.values; ++n) {
            const double value = reply.Number();
            // The first value proves where the page begins. For the others it is enough that they
            // are numbers and that the reply ends right after them.
            if (n == 0) {
                EXPECT_EQ(value, row.first);
            }
        }
        EXPECT_TRUE(reply.AtEnd());
    }
}

TEST_F(DebugQueries, StacksGoFromTheTopQueuesFromTheHeadMapsInTableOrder) {
    auto* stack = new CDS_Stack();
    auto* queue = new CDS_Queue();
    auto* map = new CDS_Map();
    for (int i = 1; i <= 3; ++i) {
        RValue value = testvalues::Real(i);
        stack->Push(&value);
        queue->Enqueue(&value);
        RValue key = testvalues::Real(i * 10);
        EXPECT_TRUE(map->Add(&key, &value));
    }
    // The receiving value is set to undefined first, so that Dequeue gets an initialised slot to
    // write to.
    RValue dropped;
    RValue_SetUndefined(&dropped);
    queue->Dequeue(&dropped); // the head moves on to 2
    EXPECT_GE(DS_StackTable.Add(stack), 0);
    EXPECT_GE(DS_QueueTable.Add(queue), 0);
    EXPECT_GE(DS_MapTable.Add(map), 0);

    // Item heads are {kind, index, start}, then the range header {size, count following}.
    auto expectItem = [](Reply& reply, uint32_t kind, uint32_t start, uint32_t size, uint32_t following) {
        EXPECT_EQ(reply.U32(), kind);
        EXPECT_EQ(reply.U32(), 0u);
        EXPECT_EQ(reply.U32(), start);
        EXPECT_EQ(reply.U32(), size);
        EXPECT_EQ(reply.U32(), following);
    };
    // Four items in one request: the stack from 0, the queue with start -1, the map from its
    // second entry, and queue 7, which was never made. Unlike a list or an oversized grid, the
    // queue answers -1 with its contents, as the count of 2 shows.
    Reply reply = Query(13, Request().U32(4).U32(2).U32(0).S32(0).U32(3).U32(0).S32(-1).U32(1).U32(0).S32(1)
                                .U32(3).U32(7).S32(0));
    EXPECT_EQ(reply.U32(), 4u);
    expectItem(reply, 2, 0, 3, 3);
    for (double expected : {3.0, 2.0, 1.0})
        EXPECT_EQ(reply.Number(), expected) << "stack from the top";
    expectItem(reply, 3, 0, 2, 2);
    for (double expected : {2.0, 3.0})
        EXPECT_EQ(reply.Number(), expected) << "queue from the head";
    // Starting at entry 1 of 3 leaves two pairs, each sent as key then value. Keys were stored as
    // ten times their value, which lets the loop check that pairs stay together.
    expectItem(reply, 1, 1, 3, 2);
    std::vector<double> keys;
    for (int pair = 0; pair < 2; ++pair) {
        keys.push_back(reply.Number());
        EXPECT_EQ(reply.Number() * 10, keys.back());
    }
    std::vector<double> all;
    // The expected order is read from the map's own table, because a hash table need not keep the
    // order of insertion.
    for (auto* node = map->table->First(); node != nullptr; node = map->table->Next(node))
        all.push_back(node->data.key.val);
    EXPECT_EQ(keys, std::vector<double>(all.begin() + 1, all.end())) << "table order past the first entry";
    EXPECT_EQ(reply.U32(), 3u);
    EXPECT_EQ(reply.U32(), 7u);
    EXPECT_EQ(reply.U32(), 0u);
    // For a missing structure the size word is all ones and no count follows it, so the item is
    // one word shorter than an empty one.
    EXPECT_EQ(reply.U32(), 0xFFFFFFFFu) << "a queue that does not exist";
    EXPECT_TRUE(reply.AtEnd());
}

TEST_F(DebugQueries, BuffersComeInBlocksOfAKilobyte) {
    // 3000 bytes make two full blocks of 1024 and a last one of 952.
    const int32_t id = Buffer(3000);
    struct Row {
        uint32_t block, offset, length;
    };
    // Block 5 does not exist and is answered with the last block, offset 2048, instead of an
    // error. Blocks 1 and 0 are full.
    for (const Row& row : {Row{5, 2048, 952}, Row{1, 1024, 1024}, Row{0, 0, 1024}}) {
        Reply reply = Query(16, Request().S32(1).S32(id).U32(row.block));
        EXPECT_EQ(reply.U32(), 1u);
        EXPECT_EQ(reply.U32(), static_cast<uint32_t>(id));
        EXPECT_EQ(reply.U32(), 3000u);
        EXPECT_EQ(reply.U32(), static_cast<uint32_t>(buffer_fixed));
        EXPECT_EQ(reply.U32(), 1u);
        EXPECT_EQ(reply.U32(), 0u);
        EXPECT_EQ(reply.U32(), row.offset);
        // These two lengths are asserted, not just expected, because the checks below index
        // straight into the bytes and would run off a short reply.
        ASSERT_EQ(reply.U32(), row.length);
        ASSERT_EQ(reply.bytes.size() - reply.at, row.length);
        EXPECT_EQ(reply.bytes[reply.at], static_cast<uint8_t>(row.offset * 7));
        EXPECT_EQ(reply.bytes.back(), static_cast<uint8_t>((row.offset + row.length - 1) * 7));
    }
    Reply missing = Query(16, Request().S32(1).S32(id + 1).U32(0));
    EXPECT_EQ(missing.U32(), 1u);
    EXPECT_EQ(missing.U32(), static_cast<uint32_t>(id + 1));
    EXPECT_EQ(missing.U32(), 0xFFFFFFFFu);
    EXPECT_TRUE(missing.AtEnd());
}

TEST_F(DebugQueries, SetElementWritesInsideTheStructureOnly) {
    CDS_List* list = NumberList(3);
    auto* stack = new CDS_Stack();
    auto* queue = new CDS_Queue();
    for (int i = 1; i <= 2; ++i) {
        RValue value = testvalues::Real(i);
        stack->Push(&value);
        queue->Enqueue(&value);
    }
    EXPECT_GE(DS_StackTable.Add(stack), 0);
    EXPECT_GE(DS_QueueTable.Add(queue), 0);
    const int32_t grid = Grid(2, 3);
    struct Row {
        uint32_t kind, index, position, row;
        bool done;
        const RValue* written; // the slot that must hold 9, when done
    };
    // Positions count from the stack's top and from the queue's head, so with two elements queue
    // position 1 is the tail and 2 is outside. For a grid the position is the column: in the 2 by
    // 3 grid, cell (1, 2) is the last one and row 3 is outside. A missing list and kind 4 are
    // refused. The slot pointers are taken before any write, so the writes must happen in place.
    const Row rows[] = {
        {2, 0, 0, 0, true, stack->Top()},
        {3, 0, 2, 0, false, nullptr},
        {3, 0, 1, 0, true, queue->Tail()},
        {0, 0, 2, 0, true, list->GetItem(2)},
        {0, 0, 3, 0, false, nullptr},
        {0, 1, 0, 0, false, nullptr},
        {5, static_cast<uint32_t>(grid), 1, 2, true, DS_GridTable.Get(grid)->Cell(1, 2)},
        {5, static_cast<uint32_t>(grid), 1, 3, false, nullptr},
        {4, 0, 0, 0, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " position " << row.position);
        // The word before the value gives its type: 0 is followed by an f64, 1 by a counted
        // string.
        Reply reply = Query(17, Request().U32(row.kind).U32(row.index).U32(row.position).U32(row.row).U32(0).F64(9));
        EXPECT_EQ(reply.U32(), row.done ? 1u : 0u);
        if (row.written != nullptr) {
            EXPECT_EQ(row.written->val, 9);
        }
    }
    // The length of 7 is given explicitly so that the NUL and the text behind it reach the
    // request. The stored string has to end at that NUL, whatever the block's length says.
    Reply text = Query(17, Request().U32(0).U32(0).U32(0).U32(0).U32(1).Block(std::string("hi\0junk", 7)));
    EXPECT_EQ(text.U32(), 1u);
    EXPECT_STREQ(RValue_StringOrEmpty(list->GetItem(0)), "hi");
    EXPECT_EQ(list->GetItem(1)->val, 1) << "the rest is untouched";
}

TEST_F(DebugQueries, StructsAndArraysAreAnsweredOnlyForLiveObjects) {
    g_InstanceVariableSlotCount = 0;
    EXPECT_TRUE(Code_Variable_SetLinkName(3, "speed_bonus"));
    QXObjectBase* object = gctest::NewStruct();
    RValue number = testvalues::Real(2.5);
    gctest::StoreValue(object, kVariableIdBase + 3, number);
    // The struct, and below it the array, are stored in globals so that both can be reached when
    // the queries look up their addresses.
    gctest::Store(global, kVariableIdBase + 4, object);
    RefDynamicArrayOfRValue* array = gctest::NewArray(2);
    array->items[0] = testvalues::Real(7);
    gctest::StoreValue(global, kVariableIdBase + 5, gctest::ObjectValue(array));
    const auto objectAddress = reinterpret_cast<uintptr_t>(object);
    const auto arrayAddress = reinterpret_cast<uintptr_t>(array);
    // The address of a local is readable memory that holds no object, so the query must tell by
    // looking the address up, not by whether it can be read.
    int local = 0;
    const auto stray = reinterpret_cast<uintptr_t>(&local);

    // The array is a live object but not a struct, so its address is refused here, although the
    // array query below accepts it.
    Reply structs = Query(8, Request().U32(4).U64(objectAddress).U64(0).U64(stray).U64(arrayAddress));
    EXPECT_EQ(structs.U32(), 4u);
    EXPECT_EQ(structs.U64(), objectAddress);
    EXPECT_EQ(structs.U32(), 1u);
    EXPECT_EQ(structs.U32(), 1u) << "one member";
    EXPECT_EQ(structs.Text(), "speed_bonus");
    EXPECT_EQ(structs.Number(), 2.5);
    // A refused address is echoed with a single zero word, 12 bytes in all, and the next item
    // follows at once; a live struct has a 1 there and then its member count.
    for (uint64_t address : {uint64_t{0}, uint64_t{stray}, uint64_t{arrayAddress}}) {
        EXPECT_EQ(structs.U64(), address);
        EXPECT_EQ(structs.U32(), 0u) << "answered as a null address";
    }
    EXPECT_TRUE(structs.AtEnd());

    Reply arrays = Query(12, Request().U32(2).U64(arrayAddress).S32(0).U64(stray).S32(0));
    EXPECT_EQ(arrays.U32(), 2u);
    EXPECT_EQ(arrays.U64(), arrayAddress);
    EXPECT_EQ(arrays.U32(), 2u);
    EXPECT_EQ(arrays.U32(), 0u);
    EXPECT_EQ(arrays.U32(), 2u);
    EXPECT_EQ(arrays.Number(), 7);
    // The second element was never set. An undefined value is its kind word alone, so the next
    // item's address comes directly after it.
    EXPECT_EQ(arrays.U32(), RVK_UNDEFINED);
    EXPECT_EQ(arrays.U64(), stray);
    // For the address that is no array, the size, the start and the count are all sent as zero.
    for (uint32_t word : {0u, 0u, 0u})
        EXPECT_EQ(arrays.U32(), word);
    EXPECT_TRUE(arrays.AtEnd());
}

// A request that ends early or counts past its end is dropped whole, with one console line, and
// nothing after it is read.
TEST_F(DebugQueries, TruncatedOrOverCountedRequestsAreDropped) {
    // The list makes the first item of one request below answerable. The reply must still be
    // empty, so a good item ahead of a cut one is not sent either.
    NumberList(3);
    struct Row {
        int32_t command;
        Request request;
    };
    // The cuts fall in a count, inside an address, between an item's fields, in code bytes and in
    // a string. The count 0x40000000 is chosen for its product: at 12 bytes an item it comes to 3
    // * 2^32, which wraps to 0 in 32 bits, so a narrow length check would let it through.
    const Row rows[] = {
        {7, Request().U32(2).S32(1)},
        {7, Request().U32(0xFFFFFFFF)},
        {8, Request().U32(1).U32(0)},
        {10, Request().U32(1).U32(5).Block("w").U32(400)},
        {11, Request()},
        {12, Request().U32(1).U64(0)},
        {13, Request().U32(2).U32(0).U32(0).S32(-1).U32(0)},
        {13, Request().U32(0x40000000)},
        {16, Request().S32(3).S32(0).U32(0)},
        {17, Request().U32(0).U32(0).U32(0).U32(0).U32(1).U32(50).U32(0)},
        {18, Request().S32(1).U32(0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "command " << row.command);
        size_t consumed = 0;
        Reply reply;
        const std::string printed = DebugConsoleOutput([&] { reply = Query(row.command, row.request, &consumed); });
        EXPECT_TRUE(reply.bytes.empty());
        // The read position must stand at the end of the packet, even when the fault lay near its
        // start, so that no leftover bytes are taken for another request.
        EXPECT_EQ(consumed, row.request.bytes.size());
        EXPECT_EQ(printed, "Debugger request " + std::to_string(row.command) + " ends early: dropped\n");
    }
}

TEST_F(DebugQueries, InstancesAreSentByIdWithTheirRecords) {
    auto* instance = new CInstance(10, 20, 100007, 3, false);
    InstanceMap_Add(instance);
    // One id that is never valid, one that is in the map, and one just past it. Each comes back
    // with a presence word, and a record follows only for the second.
    Reply reply = Query(7, Request().U32(3).S32(-1).S32(100007).S32(100008));
    // The reply holds its own bytes, so the instance can leave the map and be deleted before the
    // checks.
    InstanceMap_Remove(instance);
    delete instance;
    EXPECT_EQ(reply.U32(), 3u);
    EXPECT_EQ(reply.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(reply.U32(), 0u);
    EXPECT_EQ(reply.U32(), 100007u);
    EXPECT_EQ(reply.U32(), 1u);
    EXPECT_EQ(reply.U32(), 100007u) << "the record's id";
    EXPECT_EQ(reply.U32(), 3u) << "the record's object";
    EXPECT_EQ(reply.F32(), 10);
    EXPECT_EQ(reply.F32(), 20);
    // The rest of the record, then the next item.
    const size_t tail = reply.bytes.size() - 8;
    // The record's length is not assumed: the last item is an absent instance, an id and a zero
    // word, so it is found 8 bytes from the end.
    reply.at = tail;
    EXPECT_EQ(reply.U32(), 100008u);
    EXPECT_EQ(reply.U32(), 0u);
}

// The whole record of an instance without a body, a path or a time line, in an old-format game.
TEST_F(DebugQueries, TheInstanceRecordOfAPlainInstance) {
    g_LoadedGame.newerLayout = false;
    // Variable 20 lies past the bound of base + 8 given to Debug_WriteInstance and needs a name to
    // be sent; variable 2 lies below it and goes by its id.
    EXPECT_TRUE(Code_Variable_SetLinkName(20, "hp"));
    auto* instance = new CInstance(4, 6, 100003, 2, false);
    instance->speed = 1.5f;
    instance->image_xscale = 2;
    instance->depth = -5;
    instance->alarm[3] = 7;
    instance->flags |= INSTANCE_VISIBLE | INSTANCE_SOLID;
    RValue hp = testvalues::Real(30);
    gctest::StoreValue(instance, kVariableIdBase + 20, hp);
    RValue first = testvalues::Real(1);
    gctest::StoreValue(instance, kVariableIdBase + 2, first);

    Buffer_Standard out(16, buffer_grow, 1);
    Debug_WriteInstance(&out, instance, kVariableIdBase + 8);
    Reply reply{std::vector<uint8_t>(out.data, out.data + out.position)};
    const CInstance& i = *instance;

    EXPECT_EQ(reply.U32(), 100003u);
    EXPECT_EQ(reply.U32(), 2u);
    // Values that follow from others, such as hspeed and vspeed after the speed, are compared with
    // the instance's own fields instead of constants.
    for (float value : {4.0f, 6.0f, i.direction, 0.0f, 0.0f, 270.0f, i.hspeed, i.vspeed, 1.5f, i.xprevious,
                        i.yprevious})
        EXPECT_EQ(reply.F32(), value);
    EXPECT_EQ(reply.U32(), 0xFFFFFFFFu) << "sprite_index -1";
    EXPECT_EQ(reply.F32(), 1.0f);
    EXPECT_EQ(reply.F32(), 0.0f);
    EXPECT_EQ(reply.U32(), 0xFFFFFFu);
    EXPECT_EQ(reply.F32(), 0.0f);
    // Read without a check, but it must be read to keep the later rows in step.
    reply.U32(); // image_number
    for (float value : {1.0f, 2.0f, 1.0f})
        EXPECT_EQ(reply.F32(), value);
    for (int alarm = 0; alarm < 12; ++alarm)
        EXPECT_EQ(reply.S32(), alarm == 3 ? 7 : -1) << "alarm " << alarm;
    EXPECT_EQ(reply.U32(), 0xFFFFFFFFu) << "no path";
    // Rows count four-byte values from 1: two ids, eleven floats, nine image values and twelve
    // alarms make 34, so the path index is row 35 and this block begins at 36.
    for (int row = 36; row <= 41; ++row)
        EXPECT_EQ(reply.U32(), 0u) << "path row " << row;
    EXPECT_EQ(reply.F32(), i.xstart);
    EXPECT_EQ(reply.F32(), i.ystart);
    EXPECT_EQ(reply.U32(), 0u) << "persistent";
    EXPECT_EQ(reply.F32(), -5.0f);
    EXPECT_EQ(reply.U32(), 1u) << "visible";
    EXPECT_EQ(reply.S32(), -1) << "mask_index";
    EXPECT_EQ(reply.U32(), 1u) << "solid";
    // The order is top, bottom, left, right, rows 49 to 52. The skeletal test below reads the same
    // four by position.
    for (float value : {i.bbox_top, i.bbox_bottom, i.bbox_left, i.bbox_right})
        EXPECT_EQ(reply.F32(), value);
    for (int row = 53; row <= 56; ++row)
        EXPECT_EQ(reply.F32(), 0.0f) << "no sprite: row " << row;
    for (int row = 57; row <= 74; ++row)
        EXPECT_EQ(reply.U32(), 0u) << "no body: row " << row;
    EXPECT_EQ(reply.U32(), 0xFFFFFFFFu) << "no time line";
    EXPECT_EQ(reply.U32(), 0u);
    EXPECT_EQ(reply.F32(), -1.0f);
    EXPECT_EQ(reply.F32(), -1.0f);
    EXPECT_EQ(reply.U32(), 0u);
    EXPECT_EQ(reply.U32(), RVK_UNDEFINED) << "sequence_instance (no layer row in an old-format game)";
    EXPECT_EQ(reply.U32(), 2u) << "two own variables";
    // The two variables are collected first and looked up afterwards, so the test does not depend
    // on the order in which the instance yields them.
    std::vector<std::pair<int32_t, std::string>> variables;
    for (int n = 0; n < 2; ++n) {
        const int32_t id = reply.S32();
        // An id of -1 announces that a counted name follows; any other id stands alone and the
        // value comes next.
        std::string name = id == -1 ? reply.Text() : "";
        EXPECT_EQ(reply.Number(), name == "hp" ? 30 : 1);
        variables.emplace_back(id, name);
    }
    EXPECT_TRUE(reply.AtEnd());
    EXPECT_NE(std::find(variables.begin(), variables.end(), std::pair<int32_t, std::string>{-1, "hp"}),
              variables.end())
        << "an id past the globals goes by name";
    EXPECT_NE(std::find(variables.begin(), variables.end(), std::pair<int32_t, std::string>{kVariableIdBase + 2, ""}),
              variables.end());
    delete instance;
}

// The box of a skeletal instance moved since its last pose: on the main thread it is brought up to date
// without posing the skeleton again (posing runs animation events' scripts), so it stands where the
// skeleton was last posed; on another thread it is sent as stored, still out of date.
TEST_F(DebugQueries, ASkeletalInstancesBoxIsTakenFromItsLastPoseAndOnlyOnTheMainThread) {
    // Makes this thread the main one, so the direct call to box() further down and the call on the
    // worker take different paths.
    Thread_RecordMainThread();
    auto* instance = new CInstance(100, 100, 100004, 2, false);
    instance->SetSpriteIndex(world::SkeletalSprite(10, true));
    instance->ComputeBoundingBox(false); // posed at (100, 100): the diamond's box 90 to 110
    instance->SetPosition(200, 200);
    // Without this flag the box would already be current and both calls would pass for the wrong
    // reason, so the test stops here.
    ASSERT_TRUE(instance->flags & INSTANCE_BBOX_DIRTY);
    const auto box = [instance] {
        Buffer_Standard out(16, buffer_grow, 1);
        Debug_WriteInstance(&out, instance, kVariableIdBase + 8);
        Reply reply{std::vector<uint8_t>(out.data, out.data + out.position)};
        // The rows before the box are four bytes each for this instance, so row 49 begins at byte
        // 192.
        reply.at = 48 * 4; // rows 1 to 48
        std::vector<float> sides;
        for (int row = 49; row <= 52; ++row)
            sides.push_back(reply.F32());
        return sides;
    };
    std::vector<float> elsewhere;
    // The worker must ask first: the call on the main thread clears the dirty flag, and after that
    // there would be no outdated box left to test.
    std::thread debugger([&] { elsewhere = box(); });
    debugger.join();
    EXPECT_EQ(elsewhere, (std::vector<float>{90, 110, 90, 110}));
    EXPECT_TRUE(instance->flags & INSTANCE_BBOX_DIRTY) << "left for the main thread";

    // Both threads report the same sides, since the pose was made at (100, 100); following the
    // move would have given 190 to 210. What tells the two paths apart is the flag, kept by the
    // worker and cleared here.
    EXPECT_EQ(box(), (std::vector<float>{90, 110, 90, 110})) << "the skeleton as last posed";
    EXPECT_FALSE(instance->flags & INSTANCE_BBOX_DIRTY);
    delete instance;
    Sprite_Free();
}

TEST_F(DebugQueries, WatchesAnswerTheirValueOrUnableToEvaluateWithoutADialog) {
    // Static so that the reporter, a lambda without captures, can count in it. It is reset on the
    // next line because a static keeps its value when the test is repeated.
    static int reported = 0;
    reported = 0;
    Code_SetErrorReporter([](const char*) { ++reported; });
    Request request;
    request.U32(4).U32(11);
    Expression(request, "push.d 2\n push.d 3\n add.d.d\n ret.d\n");
    request.U32(12);
    // Fails while running, as the division gets a string operand, whereas the third watch is
    // turned down before its code starts. Both must give the same text.
    Expression(request, "push.s 0\n push.d 2\n div.d.s\n ret.d\n");
    // A patch outside the code: the expression is not run.
    const std::vector<uint32_t> words = DataWin_Assemble("push.d 1\n ret.d\n").words;
    request.U32(13).Block("bad").U32(static_cast<uint32_t>(words.size() * 4)).Raw(words);
    request.U32(0).U32(0).U32(0).U32(1).U32(2000);
    // The expression's own string table, read through the interpreter's hook: the two string pushes
    // are patched to type 7 and push the entries their operands name.
    const std::vector<uint32_t> own =
        DataWin_Assemble("push.s 1\n conv.s.v\n push.s 0\n conv.s.v\n add.v.v\n ret.v\n").words;
    request.U32(14).Block("own").U32(static_cast<uint32_t>(own.size() * 4)).Raw(own);
    // Two strings, then two patch positions, 4 and 16: each is the operand word of a string push,
    // the first push starting at byte 0 and the second at 12. Entry 1 is pushed before entry 0,
    // hence "secondfirst".
    request.U32(0).U32(0).U32(2).Block("first").Block("second").U32(2).U32(4).U32(16);
    VM_SetDebuggerHooks({nullptr, nullptr, nullptr, nullptr, Debug_ExpressionString});
    Reply reply = Query(10, request);
    // The hooks and the reporter are global, so both are put back before the checks.
    VM_SetDebuggerHooks({});
    Code_SetErrorReporter(nullptr);

    EXPECT_EQ(reply.U32(), 4u);
    EXPECT_EQ(reply.U32(), 11u);
    EXPECT_EQ(reply.Number(), 5);
    for (uint32_t id : {12u, 13u}) {
        EXPECT_EQ(reply.U32(), id);
        EXPECT_EQ(reply.U32(), RVK_STRING);
        EXPECT_EQ(reply.Text(), "Unable to evaluate");
    }
    EXPECT_EQ(reply.U32(), 14u);
    EXPECT_EQ(reply.U32(), RVK_STRING);
    EXPECT_EQ(reply.Text(), "secondfirst");
    EXPECT_TRUE(reply.AtEnd());
    EXPECT_EQ(reported, 0) << "no error report, no dialog";
    EXPECT_FALSE(g_CodeErrorsMuted) << "the switch is restored";
    // The instance outlives the query that needed it, and TearDown deletes it.
    ASSERT_NE(DebuggerInstance, nullptr) << "the hidden instance stands in for self";
    EXPECT_EQ(DebuggerInstance->id, 0);
}

TEST_F(DebugQueries, ConditionsRunWithTheirVariableWordsPatched) {
    EXPECT_TRUE(Code_Variable_SetLinkName(6, "limit"));
    RValue limit = testvalues::Real(4);
    gctest::StoreValue(global, kVariableIdBase + 6, limit);
    // The push's reference word (at position 0 + 4) names variable 0 until it is patched to limit's id.
    const AssembledCode code = DataWin_Assemble("push.v global.0\n ret.v\n");
    Request request;
    // A condition has the same layout as one watch item, but starts at its text, without the item
    // count and the id that command 10 puts in front.
    request.Block("limit").U32(static_cast<uint32_t>(code.words.size() * 4)).Raw(code.words);
    // One name with one place to patch; the three zero counts on the next line leave the other
    // tables empty.
    request.U32(1).Block("limit").U32(1).U32(0).U32(0);
    request.U32(0).U32(0).U32(0);
    RValue result;
    RValue_SetUndefined(&result);
    EXPECT_TRUE(Debug_EvaluateExpression(request.bytes.data(), static_cast<uint32_t>(request.bytes.size()), &result));
    EXPECT_EQ(RValue_GetKind(&result), RVK_NUMBER);
    EXPECT_EQ(result.val, 4);
    RValue_FreeAndSetUndefined(&result);
    // Cleared first, so that finding it set afterwards can only come from the shortened condition.
    // Dropping two bytes cuts the last count word in half.
    g_CodeErrorSeen = false;
    EXPECT_FALSE(Debug_EvaluateExpression(request.bytes.data(), static_cast<uint32_t>(request.bytes.size() - 2), &result))
        << "a condition cut short fails";
    EXPECT_TRUE(g_CodeErrorSeen) << "as the break instruction tests it";
    g_CodeErrorSeen = false;
}

// Through the interpreter's break instruction: a conditional breakpoint pauses only while its
// condition holds or cannot be evaluated.
int s_pauses = 0;

// The code under the breakpoint returns 4 and never reads limit, so the condition alone decides
// the pause and the returned value shows that the run went on.
TEST_F(DebugQueries, ABreakpointConditionDecidesThePause) {
    EXPECT_TRUE(Code_Variable_SetLinkName(6, "limit"));
    const AssembledCode condition = DataWin_Assemble("push.v global.0\n push.d 5\n set.d.v gt\n ret.b\n");
    Request request;
    request.Block("limit > 5").U32(static_cast<uint32_t>(condition.words.size() * 4)).Raw(condition.words);
    request.U32(1).Block("limit").U32(1).U32(0).U32(0);
    request.U32(0).U32(0).U32(0);
    Load({{"push.i 4\n conv.i.v\n ret.v\n"}});
    // The hooks are plain functions, so pauses are counted in a file-level variable. The
    // evaluating hook drops the bool result: a failed evaluation is seen through g_CodeErrorSeen.
    VM_SetDebuggerHooks({[] { return true; }, nullptr, [] { ++s_pauses; },
                         [](const uint8_t* code, uint32_t length, RValue* result) {
                             Debug_EvaluateExpression(code, length, result);
                         },
                         Debug_ExpressionString});
    // The version is a global read outside this test too; it is saved here and restored at the
    // end.
    const auto savedMajor = g_LoadedGame.majorVersion;
    g_LoadedGame.majorVersion = 2;
    VM_Init();
    // Constness is cast away because setting a breakpoint overwrites the first word of the code in
    // place.
    auto* word = const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(codes[0]->byteCode->code));
    // With the full condition, 3 > 5 is false and gives no pause, while 9 > 5 gives one. In the
    // third case only 10 bytes are passed, which ends inside the condition's text, so it cannot be
    // evaluated and pauses although 3 would not.
    for (auto [limit, length, pauses] : {std::tuple{3.0, request.bytes.size(), 0}, std::tuple{9.0, request.bytes.size(), 1},
                                          std::tuple{3.0, size_t{10}, 1}}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit << " condition bytes " << length);
        RValue value = testvalues::Real(limit);
        gctest::StoreValue(global, kVariableIdBase + 6, value);
        // The slot keeps the word about to be overwritten, its address and the condition's bytes.
        // It points into request, which therefore has to outlive the run. The slot must be filled
        // before the patches are applied, and they are removed again before the next round changes
        // it.
        g_VMBreakpoints[0] = {*word, word, static_cast<uint32_t>(length), request.bytes.data()};
        VM_ApplyBreakpointPatches();
        s_pauses = 0;
        Held result = Run(0);
        VM_RemoveBreakpointPatches();
        VM_Init();
        EXPECT_EQ(s_pauses, pauses);
        EXPECT_EQ(result.get()->val, 4) << "the instruction under the breakpoint ran";
    }
    VM_SetDebuggerHooks({});
    g_LoadedGame.majorVersion = savedMajor;
}

TEST_F(DebugQueries, TheStateWhilePausedWithoutAFrame) {
    link.paused = true;
    Console() = "queued text";
    lastError = "boom";
    EXPECT_TRUE(Code_Variable_SetLinkName(1, "score"));
    RValue score = testvalues::Real(12);
    gctest::StoreValue(global, kVariableIdBase + 1, score);
    // Bit 3 asks for the globals. The second request below sets no bits and gets a global count of
    // 0.
    Reply reply = Query(11, Request().S32(1 << 3));
    EXPECT_EQ(reply.U32(), 1u);
    EXPECT_EQ(reply.U32(), 1234u);
    EXPECT_EQ(reply.U64(), 5678u);
    EXPECT_EQ(reply.U64(), ~uint64_t{0}) << "no interpreter frame";
    EXPECT_EQ(reply.U32(), 1u) << "one global (the root container is left out)";
    EXPECT_EQ(reply.S32(), 1);
    EXPECT_EQ(reply.Number(), 12);
    EXPECT_EQ(reply.Text(), "queued text");
    // The sizes of the tables are read past without a check, here and in the running state.
    for (int table = 0; table < 6; ++table)
        reply.U32();
    EXPECT_EQ(reply.U32(), 0u) << "no instance list";
    EXPECT_EQ(reply.U32(), 0u) << "no render state";
    EXPECT_EQ(reply.U32(), 0u);
    EXPECT_EQ(reply.U32(), 0u);
    EXPECT_EQ(reply.Text(), "boom");
    EXPECT_TRUE(reply.AtEnd());
    // Sending takes the text: the console queue and the last error are emptied so that the next
    // state does not repeat them.
    EXPECT_TRUE(Console().empty());
    EXPECT_TRUE(lastError.empty());

    // While running, the reply is much shorter: it has no identifying values, frame, console text
    // or error, just the paused word, the global count, the table words and one closing zero.
    link.paused = false;
    Reply running = Query(11, Request().S32(0));
    EXPECT_EQ(running.U32(), 0u);
    EXPECT_EQ(running.U32(), 0u) << "no globals asked";
    for (int table = 0; table < 6; ++table)
        running.U32();
    EXPECT_EQ(running.U32(), 0u);
    EXPECT_TRUE(running.AtEnd());
}

// The state asked from inside running byte code: the frame's position, self, other, locals and an
// empty call stack.
DebugQueries* s_pausedWorld = nullptr;
Reply s_pausedReply;

// Runs as a script function in the middle of Run, so the interpreter's frame is live while the
// state is asked. Bits 4 to 6 ask for the frame's parts and leave out bit 3, the globals.
void PauseQuery(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    s_pausedReply = s_pausedWorld->Ask(11, Request().S32(1 << 4 | 1 << 5 | 1 << 6));
    // The calling code returns this value, so the result has to be set.
    RValue_SetReal(result, 0);
}

TEST_F(DebugQueries, TheStateWhilePausedInsideAFrame) {
    // Registered before Load because the assembled code calls the function by name.
    Function_Add("test_pause_query", PauseQuery, 0);
    s_pausedWorld = this;
    link.paused = true;
    Load({{"push.d 6\n pop.v.d local.1\n call test_pause_query 0\n ret.v\n"}});
    Run(0);
    Function_FreeTable();
    Reply& reply = s_pausedReply;
    EXPECT_EQ(reply.U32(), 1u);
    // The two link values are skipped, as the test without a frame checks them.
    reply.U32(), reply.U64();
    EXPECT_EQ(reply.U64(), reinterpret_cast<uintptr_t>(codes[0]->byteCode->code));
    // The double push takes 12 bytes and the store to the local 8, so the call stands at 20. The
    // offset is that of the call itself, not of the instruction after it.
    EXPECT_EQ(reply.U32(), 20u) << "the call's offset";
    // The code runs with the global struct as both self and other. Having no instance id, each is
    // sent as -1 and then as an object value: kind, address and object kind.
    for (const char* party : {"self", "other"}) {
        EXPECT_EQ(reply.U32(), 0xFFFFFFFFu) << party << " is not an instance";
        EXPECT_EQ(reply.U32(), RVK_OBJECT);
        EXPECT_EQ(reply.U64(), reinterpret_cast<uintptr_t>(global));
        EXPECT_EQ(reply.S32(), OBJECT_KIND_STRUCT);
    }
    EXPECT_EQ(reply.U32(), 1u) << "one local set";
    EXPECT_EQ(reply.S32(), 1);
    EXPECT_EQ(reply.Number(), 6);
    EXPECT_EQ(reply.U32(), 0u) << "no self instance record";
    EXPECT_EQ(reply.U32(), 0u) << "no arguments";
    EXPECT_EQ(reply.U32(), 0u) << "no frames past the current one";
    EXPECT_EQ(reply.U32(), 0u) << "no globals asked";
}

} // namespace
