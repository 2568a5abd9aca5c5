// The instance block of saved game states, written to and read from a buffer.
#include "instance/instance_world.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "instance/saving/instance_serialise.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_saved_values.h"
#include "runtime/gc/gc_state.h"
#include "runtime/saving/value_record.h"
#include "runtime/values/ref_array.h"
#include "support/heap_countdown.h"

#include <climits>
#include <cstring>

namespace {

// Without the collector nothing frees arrays: the test deletes those it made and read, inner ones first.
void DeleteArrays(RValue* value) {
    if (RValue_GetKind(value) != RVK_ARRAY) return;
    RefDynamicArrayOfRValue* array = value->arr;
    for (int32_t i = 0; array && i < array->length; ++i)
        DeleteArrays(&array->items[i]);
    RValue_SetUndefined(value);
    delete array;
}

class InstanceSerialiseTest : public InstanceWorld {
  protected:
    // The object "plain" (0), neither solid nor persistent.
    void SetUp() override {
        InstanceWorld::SetUp();
        ASSERT_TRUE(LoadObjects({world::Object("plain")}));
    }

    // The instance's block, and a new instance read back from it (unlinked, as a saved room keeps it).
    static std::vector<uint8_t> Save(CInstance* instance) {
        Buffer_Standard buffer(16, buffer_grow, 1);
        BufferValueWriter out(buffer);
        Instance_Serialise(instance, out);
        return {buffer.data, buffer.data + buffer.position};
    }
    CInstance* Load(const std::vector<uint8_t>& bytes, bool link) {
        std::vector<uint8_t> copy = bytes;
        Buffer_Standard buffer(copy.data(), static_cast<int32_t>(copy.size()), buffer_fixed, 1, false);
        BufferValueReader in(buffer);
        auto* instance = new CInstance(0, 0, 0, -1, true);
        m_loaded.emplace_back(instance);
        EXPECT_TRUE(Instance_Deserialise(instance, in, link));
        EXPECT_EQ(in.Remaining(), 0u);
        return instance;
    }
    void TearDown() override {
        for (auto& instance : m_loaded)
            instance->RemoveFromLists();
        m_loaded.clear();
        InstanceWorld::TearDown();
    }

    std::vector<std::unique_ptr<CInstance>> m_loaded;
};

TEST_F(InstanceSerialiseTest, BlocksAre184BytesOr236WithAPathAndCarryTheCurrentBox) {
    CInstance* instance = Create(0, 10, 20);
    instance->sprite_index = BoxSprite(8, 4);
    instance->flags |= INSTANCE_BBOX_DIRTY;
    const std::vector<uint8_t> plain = Save(instance);
    EXPECT_EQ(plain.size(), 184u);
    EXPECT_FALSE(instance->flags & INSTANCE_BBOX_DIRTY); // recomputed before it was written
    EXPECT_EQ(instance->bbox_left, 10);
    EXPECT_GT(instance->bbox_right, 16);
    CInstance* back = Load(plain, true);
    EXPECT_EQ(back->pathState, nullptr);
    EXPECT_EQ(back->bbox_left, instance->bbox_left);
    EXPECT_EQ(back->bbox_right, instance->bbox_right);
    EXPECT_EQ(back->bbox_bottom, instance->bbox_bottom);

    instance->SetPathSpeed(3);
    instance->SetTimelineIndex(2);
    const std::vector<uint8_t> withPath = Save(instance);
    EXPECT_EQ(withPath.size(), 236u);
    back = Load(withPath, true);
    ASSERT_NE(back->pathState, nullptr);
    EXPECT_EQ(back->pathState->path_speed, 3);
    EXPECT_EQ(back->pathState->timeline_index, 2);
}

TEST_F(InstanceSerialiseTest, SolidComesFromTheObjectPersistentFromTheBlockAndDeactivatedOnesStayUnlinked) {
    CInstance* instance = Create(0, 1, 2);
    instance->SetSolid(true);
    instance->SetPersistent(true);
    instance->alarm[3] = 17;
    CInstance* back = Load(Save(instance), true);
    EXPECT_FALSE(back->flags & INSTANCE_SOLID);
    EXPECT_TRUE(back->flags & INSTANCE_PERSISTENT);
    EXPECT_EQ(back->alarm[3], 17);
    EXPECT_EQ(back->id, instance->id);
    EXPECT_EQ(back->object, Object_Get(0));
    EXPECT_EQ(Object_Get(0)->ownInstances.count, 2);

    instance->flags |= INSTANCE_DEACTIVATED;
    back = Load(Save(instance), true);
    EXPECT_TRUE(back->flags & INSTANCE_DEACTIVATED);
    EXPECT_EQ(back->object, Object_Get(0));
    EXPECT_EQ(Object_Get(0)->ownInstances.count, 2); // read without joining the object's lists
}

// The list bits stay those of the instance that takes the block, and dead and marked never come from
// one: a saved word with them set would put a live instance in the wrong list or hide it. Nor do the
// bits of an instance that a sequence holds and drives: a state keeps no sequence instance, so the
// loaded instance would claim one that it does not name.
TEST_F(InstanceSerialiseTest, ListDeadMarkedAndSequenceBitsOfTheBlockAreNotTaken) {
    constexpr uint32_t kNotTaken = INSTANCE_IN_DEACTIVATED_LIST | INSTANCE_DEAD | INSTANCE_MARKED | INSTANCE_ON_LAYER |
                                   INSTANCE_IN_COLLISION_TREE | INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_DRIVEN;
    CInstance* instance = Create(0);
    std::vector<uint8_t> block = Save(instance);
    constexpr size_t kFlagsAt = 4; // the 2nd word
    uint32_t stored = 0;
    std::memcpy(&stored, block.data() + kFlagsAt, sizeof stored);
    stored |= kNotTaken | INSTANCE_SEQUENCE_CREATED;
    std::memcpy(block.data() + kFlagsAt, &stored, sizeof stored);
    CInstance* back = Load(block, false);
    EXPECT_EQ(back->flags & kNotTaken, 0u);
    EXPECT_EQ(back->sequenceInstance, nullptr);
    EXPECT_TRUE(back->flags & INSTANCE_SEQUENCE_CREATED); // how it was made stays
    EXPECT_TRUE(back->IsLive());
}

// The persistent word counts as true only above 0.5: a stored -1 is not persistent.
TEST_F(InstanceSerialiseTest, OnlyAPersistentWordAboveHalfSetsTheFlag) {
    CInstance* instance = Create(0);
    std::vector<uint8_t> block = Save(instance);
    constexpr size_t kPersistentAt = 30 * 4; // the 31st word
    for (int32_t stored : {1, 2, 0, -1, INT32_MIN}) {
        std::memcpy(block.data() + kPersistentAt, &stored, sizeof stored);
        EXPECT_EQ((Load(block, false)->flags & INSTANCE_PERSISTENT) != 0, stored > 0) << stored;
    }
}

TEST_F(InstanceSerialiseTest, StringAndNestedArrayVariablesComeBackAndStructsComeBackUndefined) {
    CInstance* instance = Create(0);
    RValue* text = instance->GetOrCreateSlot(5);
    RValue_SetString(text, "hello");
    RValue inner{};
    RValue_SetString(&inner, "deep");
    RValue nested{};
    RValue_SetUndefined(&nested);
    EXPECT_TRUE(RValue_ArraySetValue(&nested, &inner, nullptr, 1));
    RValue* array = instance->GetOrCreateSlot(7);
    EXPECT_TRUE(RValue_ArraySetValue(array, &nested, nullptr, 0));
    RValue_Free(&inner);
    RValue_Free(&nested);
    RValue* object = instance->GetOrCreateSlot(9);
    object->obj = instance;
    object->kind = RVK_OBJECT;
    RValue* pointer = instance->GetOrCreateSlot(11);
    pointer->ptr = instance;
    pointer->kind = RVK_PTR;

    CInstance* back = Load(Save(instance), true);
    EXPECT_EQ(testvalues::TextOf(*back->GetOrCreateSlot(5)), "hello");
    RValue* copy = back->GetOrCreateSlot(7);
    ASSERT_EQ(RValue_GetKind(copy), RVK_ARRAY);
    EXPECT_NE(copy->arr, array->arr);
    RValue* level = RefArray_GetItem(copy->arr, 0);
    ASSERT_EQ(RValue_GetKind(level), RVK_ARRAY);
    EXPECT_EQ(testvalues::TextOf(*RefArray_GetItem(level->arr, 1)), "deep");
    EXPECT_EQ(RefArray_GetItem(level->arr, 0)->val, 0);
    EXPECT_EQ(RValue_GetKind(back->GetOrCreateSlot(9)), RVK_UNDEFINED);
    EXPECT_EQ(RValue_GetKind(back->GetOrCreateSlot(11)), RVK_UNDEFINED);
    RValue_SetUndefined(object);
    RValue_SetUndefined(pointer);
    DeleteArrays(array);
    DeleteArrays(copy);
}

// A block read back while the heap refuses each request in turn, answered null or raised: the instance
// is its variables' owner while they are applied (one in its variable map asks memory for its slot), and
// a refusal leaves no owner pushed.
TEST_F(InstanceSerialiseTest, RefusedMemoryApplyingABlockLeavesTheOwnerStackAsItWas) {
    CInstance* instance = Create(0);
    RValue_SetReal(instance->GetOrCreateSlot(5000), 4);
    std::vector<uint8_t> bytes = Save(instance);
    m_loaded.reserve(4096); // each run's instance is kept without asking memory
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        EXPECT_TRUE(heapcountdown::EachRefusalUncounted(
            [&] {
                Buffer_Standard buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
                BufferValueReader in(buffer);
                m_loaded.emplace_back(new CInstance(0, 0, 0, -1, true));
                (void)Instance_Deserialise(m_loaded.back().get(), in, false);
            },
            [&](bool) {
                EXPECT_EQ(g_GC.ownerCount, 0);
                EXPECT_EQ(g_GC.ownersSkipped, 0);
            },
            answer));
    }
}

TEST_F(InstanceSerialiseTest, BadBlocksAreRefused) {
    CInstance* instance = Create(0);
    RValue_SetString(instance->GetOrCreateSlot(3), "x");
    const std::vector<uint8_t> good = Save(instance);
    const size_t count = 180; // the variable count's offset
    auto refused = [](std::vector<uint8_t> bytes) {
        Buffer_Standard buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
        BufferValueReader in(buffer);
        InstanceBlock block;
        return !Instance_ReadBlock(in, &block);
    };
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_TRUE(refused({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)})) << cut;
    const struct {
        size_t at;
        int32_t value;
    } damage[] = {
        {count, 0x7FFFFFFF}, // more variables than bytes
        {count, -1},         // a negative count
        {count + 4, -5},     // a negative slot id
        {count + 8, 0x7000}, // a kind tag that is no kind
    };
    for (const auto& d : damage) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[d.at], &d.value, 4);
        EXPECT_TRUE(refused(bytes)) << d.at << " " << d.value;
    }
}

TEST(ValueRecordTest, ArraysNestedTooDeepOrClaimingTooMuchAreRefused) {
    std::vector<uint8_t> bytes;
    auto word = [&](int32_t value) {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
    };
    for (int32_t depth = 0; depth <= kValueRecordMaxDepth; ++depth) {
        word(RVK_ARRAY);
        word(1);
    }
    word(RVK_UNDEFINED);
    Buffer_Standard deep(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
    BufferValueReader in(deep);
    RValue value{};
    RValue_SetUndefined(&value);
    EXPECT_FALSE(RValue_ReadFromBuffer(&value, in));
    EXPECT_EQ(RValue_GetKind(&value), RVK_UNDEFINED);

    bytes.clear();
    word(RVK_ARRAY);
    word(1 << 30);
    Buffer_Standard huge(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
    BufferValueReader hugeIn(huge);
    EXPECT_FALSE(RValue_ReadFromBuffer(&value, hugeIn));
}

// A saved text whose copy is refused with errors muted fails the read (the value undefined) rather
// than reading as a string without text.
TEST(ValueRecordTest, ATextWhoseCopyIsRefusedMutedIsNotRead) {
    Buffer_Standard buffer(16, buffer_grow, 1);
    BufferValueWriter out(buffer);
    testvalues::Held text = testvalues::Held::Text("saved");
    RValue_WriteToBuffer(text.get(), out);
    heapcountdown::EachSingleRefusal(
        [&] {
            buffer.Seek(0, 0);
            BufferValueReader in(buffer);
            testvalues::Held read;
            if (RValue_ReadFromBuffer(read.get(), in))
                EXPECT_STREQ(RValue_StringOrEmpty(read.get()), "saved");
            else
                EXPECT_EQ(RValue_GetKind(read.get()), RVK_UNDEFINED);
        },
        [](bool) {});
}

// An array inside itself, and arrays nested deeper than a record may have, are written as undefined,
// so that writing ends and the record reads back.
TEST(ValueRecordTest, ArraysThatCannotComeBackAreWrittenAsUndefined) {
    const auto roundTrip = [](const RValue* value) {
        Buffer_Standard buffer(16, buffer_grow, 1);
        BufferValueWriter out(buffer);
        RValue_WriteToBuffer(value, out);
        std::vector<uint8_t> bytes(buffer.data, buffer.data + buffer.position);
        Buffer_Standard written(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
        BufferValueReader in(written);
        testvalues::Held read;
        EXPECT_TRUE(RValue_ReadFromBuffer(read.get(), in));
        return read;
    };
    testvalues::Held self = testvalues::Numbers({0, 1, 2});
    EXPECT_TRUE(RValue_ArraySetValue(self.get(), self.get(), nullptr, 0));
    EXPECT_TRUE(RValue_ArraySetValue(self.get(), self.get(), nullptr, 2));
    EXPECT_EQ(testvalues::TextOf(*roundTrip(self.get()).get()), "[ undefined,1,undefined ]");
    // Uncounted: the cycle goes.
    self.get()->arr->items[0].kind = self.get()->arr->items[2].kind = RVK_UNDEFINED;

    testvalues::Held deep = testvalues::Numbers({7});
    for (int32_t i = 0; i < kValueRecordMaxDepth + 5; ++i) {
        testvalues::Held outer = testvalues::Numbers({0});
        EXPECT_TRUE(RValue_ArraySetValue(outer.get(), deep.get(), nullptr, 0));
        RValue_Copy(deep.get(), outer.get());
    }
    testvalues::Held read = roundTrip(deep.get());
    int32_t depth = 0;
    const RValue* at = read.get();
    for (; RValue_GetKind(at) == RVK_ARRAY; at = &at->arr->items[0])
        ++depth;
    EXPECT_EQ(depth, kValueRecordMaxDepth);
    EXPECT_EQ(RValue_GetKind(at), RVK_UNDEFINED);
}

} // namespace
