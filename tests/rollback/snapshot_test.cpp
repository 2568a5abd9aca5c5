/*
 * Tests how game state is written to bytes and read back, first for single script values and then
 * for a whole room of instances. Value tests pass a value through Encode and Decode and compare
 * the copy, or feed Decode damaged bytes and expect a refusal. Instance tests load two objects,
 * create instances, take a snapshot with Save, change the world and call Load to see what is
 * restored. The fixture resets the rollback context, the frame counter and the inputs that these
 * tests share as globals. Several tests also make memory requests fail one after another, to pin
 * down what a save or read leaves behind.
 */
#include "rollback/rollback_context.h"
#include "rollback/rollback_input.h"
#include "rollback/snapshot/rollback_reference_check.h"
#include "rollback/snapshot/rollback_snapshot.h"
#include "rollback/snapshot/rollback_value_reader.h"
#include "rollback/snapshot/rollback_value_writer.h"

#include "instance/instance_world.h"
#include "support/collector_root.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

#include "base/numbers/random.h"
#include "builtins/types/type_builtins.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/instance_physics.h"
#include "instance/instances/object.h"
#include "instance/instances/instance_ref.h"
#include "io/buffer/buffer.h"
#include "runtime/registries/code_variable.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_thread.h"
#include "runtime/values/object_container.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_ref.h"
#include "runtime/conversions/value_convert.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using testvalues::Held;
using world::Event;

namespace {

// Writes one value into a growing buffer that starts at 16 bytes. The data pointer is read only
// after the write, since growth may move the block, and position marks where the written bytes
// end.
std::vector<uint8_t> Encode(const RValue* value, RollbackWriteContext context = {}) {
    Buffer_Standard buffer(16, buffer_grow, 1);
    RollbackByteWriter out(&buffer);
    Rollback_WriteValue(context, out, value);
    return {buffer.data, buffer.data + buffer.position};
}

// Starts each read with a fresh context, so no object from an earlier read counts as seen. The
// answer is the reader's own, and bytes left over after the value are not checked here.
bool Decode(const std::vector<uint8_t>& bytes, RValue* out) {
    RollbackReadContext context;
    RollbackByteReader in(bytes.data(), static_cast<int64_t>(bytes.size()));
    return Rollback_ReadValue(context, in, out, nullptr);
}

RValue* Member(QXObjectBase* object, const char* name) {
    return object->FindVariable(name);
}

// Wraps a raw object pointer in a value, taking the kind from the object itself: an array must
// carry RVK_ARRAY, while structs, curves and instances all travel as RVK_OBJECT.
RValue ObjectValue(QXObjectBase* object) {
    RValue value{};
    value.obj = object;
    value.kind = object->objectKind == OBJECT_KIND_ARRAY ? RVK_ARRAY : RVK_OBJECT;
    return value;
}

// Fixture that adds a running collector and a clean rollback state to the instance world. Save and
// Load wrap the raw pointer interface, so tests can compare snapshots as vectors.
class RollbackSnapshotTest : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        // The values these tests make are the collector's: it runs, on the main thread.
        g_GCEnabled = true;
        GC_SetThreadSetting(false);
        testroots::InstallCollectorRoot();
        // The context and the frame number are globals that tests here set to other values, so
        // both start from zero state for each test.
        Rollback_Context() = RollbackContext{};
        Run_FrameNumber = 0;
        Rollback_PrepareInputBuffers(1);
        // The builtin functions are registered only if "method" cannot be found, so a later test
        // in the same process does not add them a second time.
        if (Function_FindBuiltin("method") < 0) Type_AddFunctions();
    }
    void TearDown() override {
        Rollback_ClearInput();
        InstanceWorld::TearDown();
        // The structs and arrays the test made go back to the collector.
        testroots::RemoveCollectorRoot();
        GC_StopThread();
    }

    // Objects 0 ("player", managed, logging Clean Up as 7) and 1 ("scenery", not managed).
    void LoadGameObjects() {
        ObjectInfo player = world::Object("player", -1, {Event(12, 0, 7)});
        // Only managed objects have their instances saved, so this flag separates the two objects
        // in the snapshot tests.
        player.managed = true;
        ASSERT_TRUE(LoadObjects({player, world::Object("scenery")}));
    }

    // One snapshot: the state bytes, and the instance list as a count followed by that many ids.
    // Two instances give three entries, no instances give the single entry 0.
    struct Saved {
        std::vector<uint8_t> state;
        std::vector<int32_t> list;
    };
    static Saved Save() {
        uint8_t* state = nullptr;
        int32_t* list = nullptr;
        int32_t length = 0, listLength = 0;
        EXPECT_TRUE(Rollback_SaveGameState(&state, &length, &list, &listLength));
        // The list length is in bytes, so it is divided by four to get entries: two instances give
        // 12 bytes, hence 3 entries. Both blocks belong to the caller and are freed once copied.
        Saved saved{{state, state + length}, {list, list + listLength / 4}};
        MemoryManager_Free(state);
        MemoryManager_Free(list);
        return saved;
    }
    // Without the list a null pointer goes in, and the load then makes new instances instead of
    // matching existing ones by id. The byte length is passed either way.
    static bool Load(const Saved& saved, bool withList = true) {
        return Rollback_LoadGameState(saved.state.data(), static_cast<int32_t>(saved.state.size()),
                                      withList ? saved.list.data() : nullptr,
                                      static_cast<int32_t>(saved.list.size() * 4));
    }
};

TEST_F(RollbackSnapshotTest, ValueGraphsComeBackWithTheirSharingAndCycles) {
    Held root;
    JS_NewObject(root.get());
    QXObjectBase* object = root->obj;
    RefDynamicArrayOfRValue* shared = RefArray_New();
    shared->items = static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * 4, __FILE__, __LINE__, true));
    shared->length = 4;
    shared->items[0] = testvalues::Real(1.5);
    RValue_SetString(&shared->items[1], "text");
    // Needs more than 32 bits, so a copy cut to an int32 would not compare equal below.
    shared->items[2] = testvalues::Int64(-5000000000LL);
    shared->items[3] = testvalues::Bool(1);
    RValue array = ObjectValue(shared);
    // The same array goes in under two names. After the read both names must lead to one array
    // again, not to two equal ones.
    object->AddRValue("a", &array, 0);
    object->AddRValue("b", &array, 0);
    // Closes a cycle: the writer has to recognise the struct it is already inside, or it would
    // never finish.
    object->AddRValue("self", root.get(), 0);
    object->AddInt("i", -7, 0);
    RValue null{};
    null.kind = RVK_NULL;
    object->AddRValue("nothing", &null, 0);
    // An array kind with no array behind it. It comes back as a real array of length 0, not as a
    // null pointer.
    RValue missingArray{};
    missingArray.kind = RVK_ARRAY;
    object->AddRValue("missing", &missingArray, 0);

    CAnimCurve* curve = AnimCurve_Create();
    auto* channel = new CAnimCurveChannel();
    channel->name = Sequence_CopyText("x");
    channel->type = 2;
    // The first point keeps its defaults, and the values set on the second are the ones checked
    // after the read.
    CCurvePoint* points[2] = {new CCurvePoint(), new CCurvePoint()};
    points[1]->posx = 1;
    points[1]->value = 10;
    points[1]->outHandleY = 0.25f;
    EXPECT_TRUE(channel->SetPoints(points, 2));
    EXPECT_TRUE(curve->SetChannels(&channel, 1));
    RValue curveValue = ObjectValue(curve);
    object->AddRValue("curve", &curveValue, 0);

    Held method;
    // Calls the builtin directly to bind a function to the struct. The function bound is "method"
    // itself, used simply because its index is at hand.
    RValue args[2] = {ObjectValue(object), testvalues::Real(Function_FindBuiltin("method"))};
    BuiltinFunction* record = nullptr;
    BuiltinFunctionPtr function = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(Function_GetById(Function_FindBuiltin("method"), &record, &function, &count));
    function(method.get(), nullptr, nullptr, 2, args);
    object->AddRValue("m", method.get(), 0);

    Held back;
    // Counted after the original curve was created, so an equal count later means that the read
    // added none.
    const int32_t curves = AnimCurve_Count();
    ASSERT_TRUE(Decode(Encode(root.get()), back.get()));
    EXPECT_EQ(AnimCurve_Count(), curves) << "a read curve stays out of the curve table";
    QXObjectBase* copy = back->obj;
    ASSERT_NE(copy, object);
    // Must be the copy and not the original: a link back to the original would mean the graph was
    // only partly rebuilt.
    EXPECT_EQ(Member(copy, "self")->obj, copy);
    ASSERT_EQ(RValue_GetKind(Member(copy, "a")), RVK_ARRAY);
    RefDynamicArrayOfRValue* items = Member(copy, "a")->arr;
    EXPECT_EQ(Member(copy, "b")->arr, items);
    ASSERT_EQ(items->length, 4);
    EXPECT_EQ(items->items[0].val, 1.5);
    EXPECT_STREQ(items->items[1].str->text, "text");
    EXPECT_EQ(items->items[2].v64, -5000000000LL);
    EXPECT_EQ(RValue_GetKind(&items->items[3]), RVK_BOOL);
    EXPECT_EQ(RValue_ToReal(Member(copy, "i")), -7);
    EXPECT_EQ(RValue_GetKind(Member(copy, "nothing")), RVK_NULL);
    ASSERT_EQ(RValue_GetKind(Member(copy, "missing")), RVK_ARRAY);
    EXPECT_EQ(Member(copy, "missing")->arr->length, 0);

    auto* curveCopy = static_cast<CAnimCurve*>(Member(copy, "curve")->obj);
    ASSERT_EQ(curveCopy->channelCount, 1);
    EXPECT_STREQ(curveCopy->channels[0]->name, "x");
    EXPECT_EQ(curveCopy->channels[0]->type, 2);
    ASSERT_EQ(curveCopy->channels[0]->pointCount, 2);
    EXPECT_EQ(curveCopy->channels[0]->points[1]->value, 10);
    EXPECT_EQ(curveCopy->channels[0]->points[1]->outHandleY, 0.25f);

    RValue* methodCopy = Member(copy, "m");
    ASSERT_EQ(RValue_GetKind(methodCopy), RVK_OBJECT);
    EXPECT_EQ(Method_GetFunctionIndex(methodCopy), Method_GetFunctionIndex(method.get()));
    // The bound struct is part of the same graph, so the method has to be bound to the copied
    // struct as well.
    EXPECT_EQ(static_cast<CScriptRef*>(methodCopy->obj)->boundValue.obj, copy);
}

TEST_F(RollbackSnapshotTest, AStructHoldingItselfIsOneNewHeaderAndOneSeenHeader) {
    Held root;
    JS_NewObject(root.get());
    root->obj->AddRValue("me", root.get(), 0);
    // Members are written by variable id and not by name, so the expected bytes need the id that
    // "me" has in this run.
    const int32_t id = Code_Variable_FindOrAdd("me");
    std::vector<uint8_t> expected;
    auto put32 = [&](int32_t v) {
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        expected.insert(expected.end(), b, b + 4);
    };
    // A new object's header takes 17 bytes: three words, the one-byte reference kind and the
    // index, here 0 for the first object. The member count, 1, and the member's id follow.
    put32(RVK_OBJECT), put32(0), put32(OBJECT_KIND_STRUCT), expected.push_back(ROLLBACK_REF_NEW), put32(0);
    put32(1), put32(id);
    // The member's value is the struct again, so the same header comes with the seen kind and
    // index 0, and no members after it. In total the struct takes 17 + 8 + 17 = 42 bytes.
    put32(RVK_OBJECT), put32(0), put32(OBJECT_KIND_STRUCT), expected.push_back(ROLLBACK_REF_SEEN), put32(0);
    EXPECT_EQ(Encode(root.get()), expected);
}

TEST_F(RollbackSnapshotTest, MalformedValuesAreRefusedWithoutReadingOn) {
    Held root;
    JS_NewObject(root.get());
    Held text = Held::Text("abc");
    root->obj->AddRValue("t", text.get(), 0);
    const std::vector<uint8_t> valid = Encode(root.get());
    g_CodeErrorsMuted = true;
    // Cuts the valid bytes at each length from 0 up to one short of the end. None of these
    // prefixes may decode, and each has to raise an error as well as answer false.
    for (size_t cut = 0; cut < valid.size(); ++cut) {
        Held out;
        // The flag stays set once an error is seen, so it is cleared before each read; otherwise
        // the first error would satisfy all later checks.
        g_CodeErrorSeen = false;
        EXPECT_FALSE(Decode({valid.begin(), valid.begin() + cut}, out.get())) << cut;
        EXPECT_TRUE(g_CodeErrorSeen) << cut;
    }
    // Builds test input from whole words in the machine's byte order, followed by single bytes for
    // the parts that are not word-sized, such as the one-byte reference kind.
    auto u32 = [](std::initializer_list<uint32_t> words, std::vector<uint8_t> tail = {}) {
        std::vector<uint8_t> bytes;
        for (uint32_t w : words) bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // For an array the tail holds the reference kind, a four-byte index and a four-byte length. In
    // the fourth entry that is kind 0 (new), index 0 and length 0x7FFFFFFF, which must be refused
    // because no items follow.
    const std::vector<std::vector<uint8_t>> bad = {
        u32({99}),                                          // unknown kind
        u32({RVK_ARRAY}, {7}),                              // unknown reference kind
        u32({RVK_ARRAY}, {1, 3, 0, 0, 0}),                  // seen before it was made
        u32({RVK_ARRAY}, {0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}), // a length the bytes cannot hold
        u32({RVK_ARRAY}, {0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), // a negative length
        u32({RVK_OBJECT, 0, 30}, {0, 0, 0, 0, 0}),          // an object kind that cannot be made
        u32({RVK_OBJECT, 0, 0}, {2}),                       // an owner outside any record
    };
    for (const auto& bytes : bad) {
        Held out;
        g_CodeErrorSeen = false;
        EXPECT_FALSE(Decode(bytes, out.get()));
        EXPECT_TRUE(g_CodeErrorSeen);
    }
}

// A chain of structs far deeper than the walks may recurse: the reference check, the save and the load
// stop at the depth limit (the save writes the rest as undefined and raises), and bytes that nest
// deeper than the writer writes are refused.
TEST_F(RollbackSnapshotTest, ValuesNestedPastTheDepthLimitAreCutWithAnError) {
    // Far past what the stack holds when each level takes a few frames.
    constexpr int32_t kLinks = 30000;
    LoadGameObjects();
    CInstance* player = Create(0);
    player->SetPersistent(true);
    RValue next{};
    RValue_SetUndefined(&next);
    // Builds the chain from the innermost struct outwards: each new struct takes the previous one
    // as its "next", so the last one made is the head.
    for (int32_t i = 0; i < kLinks; ++i) {
        RValue node{};
        JS_NewObject(&node);
        node.obj->AddRValue("next", &next, 0);
        next = node;
    }
    player->AddRValue("chain", &next, 0);
    // Counts structs by following "next" in a loop, so measuring the chain needs no stack depth of
    // its own. The undefined value at the end stops it.
    const auto depthOf = [](const RValue* value) {
        int32_t depth = 0;
        for (; RValue_GetKind(value) == RVK_OBJECT; ++depth)
            value = Member(value->obj, "next");
        return depth;
    };

    testvalues::MutedErrors muted;
    Rollback_ReferenceCheck();
    const Saved saved = Save();
    EXPECT_TRUE(g_CodeErrorSeen);
    // Replaces the chain with a number, so the structs counted after the load can only have come
    // from the snapshot.
    player->AddReal("chain", 0, 0);
    ASSERT_TRUE(Load(saved));
    // Of the 30000 links saved, exactly the depth limit comes back; the link after that was
    // written as undefined, which ends the count.
    EXPECT_EQ(depthOf(Member(player, "chain")), kRollbackMaxDepth);

    std::vector<uint8_t> nested;
    const auto put = [&nested](const auto& field) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&field);
        nested.insert(nested.end(), bytes, bytes + sizeof field);
    };
    // Writes 120000 arrays, each the only item of the one before it: kind, new marker, its own
    // index and length 1, which is 13 bytes per level.
    for (int32_t i = 0; i < 4 * kLinks; ++i) {
        put(uint32_t{RVK_ARRAY});
        put(uint8_t{ROLLBACK_REF_NEW});
        put(i);
        put(int32_t{1});
    }
    // The innermost item is complete, so these bytes are well formed and only their depth can
    // cause the refusal.
    put(uint32_t{RVK_UNDEFINED});
    g_CodeErrorSeen = false;
    Held out;
    EXPECT_FALSE(Decode(nested, out.get()));
    EXPECT_TRUE(g_CodeErrorSeen);
}

TEST_F(RollbackSnapshotTest, AnEmptyRoomSavesNoInstancesAndAFourByteList) {
    LoadGameObjects();
    Create(1); // not managed: not saved
    const Saved saved = Save();
    EXPECT_EQ(saved.list, std::vector<int32_t>{0});
    // The size of the input block is measured instead of written as a number, because it depends
    // on how the inputs were prepared.
    const size_t inputs = Rollback_AppliedBlock().size();
    // With no instance records, what remains is 16 bytes of fixed fields, the applied inputs and
    // the generator's state.
    EXPECT_EQ(saved.state.size(), 8 + 4 + 4 + inputs + sizeof(RandomState));
}

// Memory refused at any request of a save (muted: no std::bad_alloc leaves it) hands out nothing and
// answers false; otherwise the snapshot is whole. An array whose items memory refuses ends its read without writing through a missing block.
TEST_F(RollbackSnapshotTest, RefusedMemoryHandsOutNoSnapshotAndEndsAnArrayRead) {
    LoadGameObjects();
    Create(0, 10, 20)->AddReal("hp", 3, 0);
    Create(0, 30, 40);
    // Taken while memory is plentiful, as the reference for the runs below. A save that answers
    // true must match it byte for byte, even if a request was refused on the way.
    const Saved whole = Save();
    uint8_t* state = nullptr;
    int32_t* list = nullptr;
    int32_t length = 0, listLength = 0;
    bool saved = false;
    heapcountdown::EachRefusal([&] { saved = Rollback_SaveGameState(&state, &length, &list, &listLength); },
                               [&](const heapcountdown::Run& run) {
                                   EXPECT_NE(run.ending, heapcountdown::Ending::BadAlloc) << run.allowed;
                                   if (!saved) {
                                       EXPECT_TRUE(run.refused);
                                       EXPECT_EQ(state, nullptr) << run.allowed;
                                       EXPECT_EQ(list, nullptr) << run.allowed;
                                       return;
                                   }
                                   EXPECT_EQ(std::vector<uint8_t>(state, state + length), whole.state) << run.allowed;
                                   EXPECT_EQ(std::vector<int32_t>(list, list + listLength / 4), whole.list);
                                   MemoryManager_Free(state);
                                   MemoryManager_Free(list);
                                   // The pointers outlive the run, so they are cleared here.
                                   // Otherwise a later failed save would be judged by the freed
                                   // blocks of an earlier one.
                                   state = nullptr;
                                   list = nullptr;
                               });

    RefDynamicArrayOfRValue* numbers = RefArray_New();
    numbers->items = static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * 3, __FILE__, __LINE__, true));
    numbers->length = 3;
    for (int i = 0; i < 3; ++i)
        numbers->items[i] = testvalues::Real(i);
    const RValue array = ObjectValue(numbers);
    const std::vector<uint8_t> bytes = Encode(&array);
    g_CodeErrorsMuted = true;
    // Allows one more memory request each time round, so the read is refused at its first request,
    // then its second, and so on until it has all it needs.
    for (int64_t allowed = 0;; ++allowed) {
        Held out;
        const uint64_t before = MemoryManager_ThreadAllocationCount();
        MemoryManager_SetThreadHeapCountdown(allowed);
        bool read = false;
        // A refusal may also surface as an exception. It counts as a failed read, since read is
        // still false then.
        try {
            read = Decode(bytes, out.get());
        } catch (const std::bad_alloc&) {
        }
        // Lifts the limit before the checks, so that their own requests are not refused.
        MemoryManager_SetThreadHeapCountdown(-1);
        // More requests than were allowed means that one was refused: with 2 allowed, a third
        // request makes 3 > 2.
        const bool refused = MemoryManager_ThreadAllocationCount() - before > static_cast<uint64_t>(allowed);
        if (read) {
            EXPECT_EQ(out->arr->length, 3) << allowed;
        }
        // The first run without a refusal must succeed, and it ends the loop, which has no other
        // exit.
        if (!refused) {
            EXPECT_TRUE(read);
            break;
        }
    }
    g_CodeErrorsMuted = false;
}

// A text whose record or copy the heap refuses ends the read, alone or as an array's item: a read that
// succeeds gives back every text whole, one that fails leaves no text without its copy.
TEST_F(RollbackSnapshotTest, ATextRefusedItsMemoryFailsTheRead) {
    Held text;
    RValue_SetString(text.get(), "bolt");
    RefDynamicArrayOfRValue* items = RefArray_New();
    items->items = static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * 2, __FILE__, __LINE__, true));
    items->length = 2;
    items->items[0] = testvalues::Real(1);
    RValue_SetString(&items->items[1], "bolt");
    const RValue array = ObjectValue(items);
    // Runs the same checks on the text alone and on an array with the text as its second item,
    // after a number that needs no text.
    for (const RValue* value : {static_cast<const RValue*>(text.get()), &array}) {
        const std::vector<uint8_t> bytes = Encode(value);
        Held out;
        bool read = false;
        const bool ended = heapcountdown::EachSingleRefusal(
            [&] {
                // Drops what the previous run read, so a text found afterwards was put there by
                // this run.
                RValue_FreeAndSetUndefined(out.get());
                read = Decode(bytes, out.get());
            },
            [&](bool) {
                // A refused array may be absent or incomplete, so its second item is looked at
                // only when the length is 2. Otherwise the value itself is checked, and a
                // successful array read without its items then fails the kind check.
                const bool inArray = RValue_GetKind(out.get()) == RVK_ARRAY && out->arr->length == 2;
                const RValue* got = inArray ? &out->arr->items[1] : out.get();
                if (!read) {
                    EXPECT_NE(RValue_GetKind(got), RVK_STRING) << "a text without its copy is left";
                    return;
                }
                ASSERT_EQ(RValue_GetKind(got), RVK_STRING);
                EXPECT_STREQ(RValue_StringOrEmpty(got), "bolt");
            });
        EXPECT_TRUE(ended);
    }
}

// Structs nested three deep read while the heap refuses each request in turn, answered null or raised:
// each struct is its members' owner while they are read, and a refusal anywhere leaves none pushed.
TEST_F(RollbackSnapshotTest, RefusedMemoryReadingNestedStructsLeavesTheOwnerStackAsItWas) {
    Held root;
    JS_NewObject(root.get());
    QXObjectBase* holder = root->obj;
    for (const char* name : {"a", "b", "c"}) {
        Held inner;
        JS_NewObject(inner.get());
        inner->obj->AddInt("n", 1, 0);
        holder->AddRValue(name, inner.get(), 0);
        // Steps into the struct just added, so the next one nests inside it and the root ends up
        // holding a, a.b and a.b.c.
        holder = inner->obj;
    }
    const std::vector<uint8_t> bytes = Encode(root.get());
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        Held out;
        EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
            [&] {
                // The result is ignored on purpose: some runs fail and others succeed, and the
                // owner stack must be balanced after both.
                RValue_FreeAndSetUndefined(out.get());
                (void)Decode(bytes, out.get());
            },
            [&](bool) {
                EXPECT_EQ(g_GC.ownerCount, 0);
                EXPECT_EQ(g_GC.ownersSkipped, 0);
            },
            answer));
    }
}

// A text the buffer has no room for (its growth refused) fails the writer: the fields after it would not
// be where a reader looks.
TEST_F(RollbackSnapshotTest, ATextTheBufferCannotTakeFailsTheWriter) {
    Held text;
    // Far larger than the 16-byte buffer below, so the text cannot be written without growing it.
    RValue_SetString(text.get(), std::string(4096, 'x').c_str());
    Buffer_Standard buffer(16, buffer_grow, 1);
    // The writer is used directly here, because Encode returns only bytes and does not report
    // whether the writer failed.
    RollbackByteWriter out(&buffer);
    RollbackWriteContext context;
    testvalues::MutedErrors muted;
    // Requests fail only during the write itself; the text and the buffer were set up before and
    // got their memory.
    MemoryManager_SetThreadHeapFailure(true);
    Rollback_WriteValue(context, out, text.get());
    MemoryManager_SetThreadHeapFailure(false);
    EXPECT_TRUE(out.Failed());
}

TEST_F(RollbackSnapshotTest, LoadingRestoresInstancesInPlaceAndRemovesLaterOnes) {
    LoadGameObjects();
    CInstance* a = Create(0, 10, 20);
    CInstance* b = Create(0, 30, 40);
    CInstance* gone = Create(0);
    a->alarm[3] = 17;
    a->StartPath(-1, 2, 1, 0, false, 0);
    RValue refToB{};
    // The two links to b differ: this one is a reference holding its id, while "friendObject"
    // holds the instance itself. Each must come back in its own form.
    Instance_SetRef(&refToB, b->id);
    a->AddRValue("friend", &refToB, 0);
    RValue bObject = ObjectValue(b);
    a->AddRValue("friendObject", &bObject, 0);
    RValue refToGone{};
    // The reference is taken while the instance exists and stored after it is destroyed. With
    // nobody behind the id, it loads as undefined.
    Instance_SetRef(&refToGone, gone->id);
    Instance_DestroyTarget(gone, gone, gone->id, false, true);
    a->AddRValue("lost", &refToGone, 0);
    a->AddReal("hp", 3, 0);
    // Draws once to learn the first number, then seeds again, so the state that gets saved is the
    // one just before that draw.
    Random_SetSeed(1234);
    const uint32_t firstDraw = Random_Next();
    Random_SetSeed(1234);
    Run_FrameNumber = 5;
    Rollback_Context().currentFrame = 5;

    const Saved saved = Save();
    // The count comes first, then the ids in creation order. The destroyed instance is not listed.
    EXPECT_EQ(saved.list, (std::vector<int32_t>{2, a->id, b->id}));

    // From here on the world moves away from the snapshot: a draw, changed fields, a new member, a
    // marked instance and a new one. The load has to undo all but the new member.
    Random_Next();
    a->x = 99;
    a->alarm[3] = 0;
    a->AddReal("hp", 1, 0);
    a->AddReal("later", 8, 0);
    b->flags |= INSTANCE_MARKED; // destroyed after the save, still marked
    b->destroyFrame = 6;
    // Emptied so that the log afterwards shows only events run by the load.
    Log().clear();
    // Its id is not in the saved list, so the load removes it.
    CInstance* made = Create(0);
    const int32_t madeId = made->id;
    Rollback_Context().currentFrame = 7;

    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(Rollback_Context().currentFrame, 5u);
    EXPECT_EQ(Run_FrameNumber, 5);
    EXPECT_EQ(a->x, 10);
    EXPECT_EQ(a->alarm[3], 17);
    EXPECT_EQ(Member(a, "hp")->val, 3);
    EXPECT_EQ(Member(a, "later")->val, 8); // added after the save: kept
    EXPECT_EQ(RValue_GetKind(Member(a, "friend")), RVK_REF);
    EXPECT_EQ(Member(a, "friend")->v32, b->id);
    // Still the same pointer, because the load fills the existing instance instead of replacing
    // it.
    EXPECT_EQ(Member(a, "friendObject")->obj, b);
    EXPECT_EQ(RValue_GetKind(Member(a, "lost")), RVK_UNDEFINED);
    EXPECT_FALSE(b->flags & INSTANCE_MARKED);
    EXPECT_TRUE(made->flags & INSTANCE_DEAD);
    EXPECT_EQ(Log(), std::vector<std::string>{"7:" + std::to_string(madeId)}); // Clean Up only
    EXPECT_EQ(Random_Next(), firstDraw);
}

TEST_F(RollbackSnapshotTest, WithoutAListEveryRecordMakesANewInstance) {
    LoadGameObjects();
    CInstance* a = Create(0, 3, 4);
    a->AddReal("hp", 2, 0);
    const Saved saved = Save();
    // Destroying the original leaves no managed instance, so the one found after the load has to
    // be new.
    Instance_DestroyTarget(a, a, a->id, false, true);
    ASSERT_TRUE(Load(saved, false));
    const std::vector<CInstance*> now = Rollback_ManagedInstances();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], a);
    EXPECT_EQ(now[0]->x, 3);
    EXPECT_EQ(now[0]->object_index, 0);
    EXPECT_EQ(Member(now[0], "hp")->val, 2);
}

// A record's instance is made with the internal object, then given the recorded one: a new instance
// never receives the body of another object (object 0 here, whose physics hook would make one).
TEST_F(RollbackSnapshotTest, NewInstancesAreMadeWithTheInternalObject) {
    LoadGameObjects();
    Create(0, 3, 4);
    const Saved saved = Save();
    // The hook lambda captures nothing, so what it records goes into a static. Being static it
    // would keep entries from an earlier run, hence the clear.
    static std::vector<int32_t> bodiesFor;
    bodiesFor.clear();
    Instance_SetPhysicsHooks({[](CInstance* instance, CRoomInstances*) { bodiesFor.push_back(instance->object_index); },
                              nullptr});
    const bool loaded = Load(saved, false);
    // Removed before the assertion, since a failing one returns at once and would leave the hook
    // set for later tests.
    Instance_SetPhysicsHooks({nullptr, nullptr});
    ASSERT_TRUE(loaded);
    // One call, made while the instance still had the internal object. Object 0 is set only
    // afterwards, and the hook does not run again for it.
    EXPECT_EQ(bodiesFor, std::vector<int32_t>{Object_InternalIndex()});
    const std::vector<CInstance*> now = Rollback_ManagedInstances();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0]->object_index, 0);
}

TEST_F(RollbackSnapshotTest, EveryTruncatedSnapshotIsRefused) {
    LoadGameObjects();
    CInstance* a = Create(0, 3, 4);
    Held text = Held::Text("abc");
    a->AddRValue("name", text.get(), 0);
    const Saved saved = Save();
    g_CodeErrorsMuted = true;
    for (size_t cut = 0; cut < saved.state.size(); ++cut) {
        // Only the state is cut while the list stays whole, so each refusal comes from the missing
        // state bytes.
        Saved part{{saved.state.begin(), saved.state.begin() + cut}, saved.list};
        EXPECT_FALSE(Load(part)) << cut;
    }
    Saved badList = saved;
    // Claims five ids but carries one, so the count does not fit the list's length.
    badList.list = {5, a->id};
    EXPECT_FALSE(Load(badList));
    g_CodeErrorsMuted = false;
    // After all the refused loads the full snapshot still loads, so none of them left something
    // behind that blocks a later one.
    EXPECT_TRUE(Load(saved));
    EXPECT_EQ(a->x, 3);
}

// The generator's index comes last but one; one past the state words is refused before the generator
// takes it.
TEST_F(RollbackSnapshotTest, AGeneratorIndexPastItsWordsIsRefused) {
    LoadGameObjects();
    Create(0, 3, 4);
    Random_SetSeed(77);
    Saved saved = Save();
    // The state ends with the generator's data: the four-byte index sits 8 bytes before the end,
    // with one more four-byte field after it.
    const size_t indexAt = saved.state.size() - 8;
    // 16 is the first index past the valid 0..15, and 0x7FFFFFFF is the largest value that still
    // fits a signed 32-bit integer.
    for (const uint32_t index : {16u, 0x7FFFFFFFu}) {
        std::memcpy(saved.state.data() + indexAt, &index, 4);
        // Differs from the saved seed of 77, so finding 5 afterwards shows that the refused load
        // left the generator alone.
        Random_SetSeed(5);
        EXPECT_EQ(testvalues::ErrorOf([&] { EXPECT_FALSE(Load(saved)); }),
                  "Rollback data holds a random state index of " + std::to_string(index) +
                      ", outside 0..15.");
        EXPECT_EQ(Random_GetSeed(), 5u);
    }
}

TEST_F(RollbackSnapshotTest, StatesCompressAndInflateBack) {
    LoadGameObjects();
    // Twenty instances of one object give records that are much alike, so the packed form can be
    // expected to be smaller.
    for (int i = 0; i < 20; ++i) Create(0, i, i);
    const Saved saved = Save();
    uint8_t* packed = nullptr;
    uint8_t* unpacked = nullptr;
    int32_t packedLength = 0, unpackedLength = 0;
    ASSERT_TRUE(Rollback_CompressState(saved.state.data(), static_cast<int32_t>(saved.state.size()), &packed,
                                       &packedLength));
    EXPECT_LT(packedLength, static_cast<int32_t>(saved.state.size()));
    ASSERT_TRUE(Rollback_DecompressState(packed, packedLength, &unpacked, &unpackedLength));
    EXPECT_EQ(std::vector<uint8_t>(unpacked, unpacked + unpackedLength), saved.state);
    MemoryManager_Free(unpacked);
    MemoryManager_Free(packed);
    // The start of an uncompressed state is not valid packed data. The pointer still holds the
    // block freed above, so the null check shows that the call itself clears it on failure.
    EXPECT_FALSE(Rollback_DecompressState(saved.state.data(), 12, &unpacked, &unpackedLength));
    EXPECT_EQ(unpacked, nullptr);
}

} // namespace
