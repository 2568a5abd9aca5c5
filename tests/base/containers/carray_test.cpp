#include "base/containers/carray.h"
#include "base/containers/carray_memory.h"
#include "base/containers/ptr_list.h"
#include "base/memory/memory_manager_control.h"
#include "support/next_refusal.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Counts live instances so the tests see exactly which elements an array deletes.
struct Tracked {
    static int live;
    explicit Tracked(int id) : id(id) { ++live; }
    virtual ~Tracked() { --live; }
    int id;
};
int Tracked::live = 0;

struct TrackedChild : Tracked {
    using Tracked::Tracked;
    ~TrackedChild() override { ++childDeletes; }
    static int childDeletes;
};
int TrackedChild::childDeletes = 0;

char* NewText(const char* text) {
    auto* copy = static_cast<char*>(MemoryManager_Alloc(std::strlen(text) + 1, __FILE__, __LINE__, true));
    std::strcpy(copy, text);
    return copy;
}

TEST(CArray, OwningDeleteReleasesOnlyTheEntriesItDrops) {
    Tracked::live = 0;
    cOwningArrayDelete<Tracked> array;
    ASSERT_TRUE(array.SetLength(4));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(array.Get(i), nullptr);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(array.Set(i, new Tracked(i)));
    ASSERT_EQ(Tracked::live, 4);

    // Growing keeps every element and adds null entries.
    ASSERT_TRUE(array.SetLength(10));
    EXPECT_EQ(Tracked::live, 4);
    EXPECT_EQ(array.Get(3)->id, 3);
    EXPECT_EQ(array.Get(9), nullptr);

    // Shrinking deletes the dropped entries only.
    ASSERT_TRUE(array.SetLength(2));
    EXPECT_EQ(Tracked::live, 2);
    EXPECT_EQ(array.Get(1)->id, 1);
    EXPECT_EQ(array.Get(2), nullptr);

    // Replacing an entry deletes the element it held; clearing one entry deletes its element.
    ASSERT_TRUE(array.Set(0, new Tracked(7)));
    EXPECT_EQ(Tracked::live, 2);
    EXPECT_TRUE(array.ClearAt(1));
    EXPECT_EQ(Tracked::live, 1);
    EXPECT_EQ(array.Get(1), nullptr);

    ASSERT_TRUE(array.SetLength(0));
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(array.Length(), 0);
}

// An element whose destructor looks at its table finds its own entry already empty, whichever way the
// entry is cleared.
struct Listed {
    static cOwningArrayDelete<Listed>* table;
    static int stillListed;
    explicit Listed(int64_t index) : index(index) {}
    ~Listed() {
        if (table->Get(index) == this) ++stillListed;
    }
    int64_t index;
};
cOwningArrayDelete<Listed>* Listed::table = nullptr;
int Listed::stillListed = 0;

TEST(CArray, AnElementIsUnlistedBeforeItIsDeleted) {
    cOwningArrayDelete<Listed> array;
    Listed::table = &array;
    Listed::stillListed = 0;
    ASSERT_TRUE(array.SetLength(4));
    for (int64_t i = 0; i < 4; ++i)
        ASSERT_TRUE(array.Set(i, new Listed(i)));
    EXPECT_TRUE(array.ClearAt(0));
    ASSERT_TRUE(array.Set(1, new Listed(1))); // replaces the element there
    ASSERT_TRUE(array.SetLength(3));
    array.Clear();
    EXPECT_EQ(Listed::stillListed, 0);
    Listed::table = nullptr;
}

// A shrink whose smaller block memory refuses, however the refusal is answered (here by a handler that
// throws), still takes place with the larger block: no entry is left cleared inside the length.
TEST(CArray, AShrinkTakesPlaceWhenTheSmallerBlockIsRefused) {
    struct Raised {};
    MemoryManager_SetOutOfMemoryHandler([](const char*, int) { throw Raised(); });
    Tracked::live = 0;
    cOwningArrayDelete<Tracked> array;
    ASSERT_TRUE(array.SetLength(4));
    for (int i = 0; i < 4; ++i)
        array.Set(i, new Tracked(i));
    bool shrunk = false;
    MemoryManager_SetThreadHeapCountdown(0);
    EXPECT_NO_THROW(shrunk = array.SetLength(2));
    MemoryManager_SetThreadHeapCountdown(-1);
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    EXPECT_TRUE(shrunk);
    EXPECT_EQ(array.Length(), 2);
    EXPECT_EQ(Tracked::live, 2);
    EXPECT_EQ(array.Get(1)->id, 1);
}

TEST(CArray, OutOfRangeAccessIsRefused) {
    cArray<Tracked> empty;
    EXPECT_FALSE(empty.ClearAt(0)); // no storage
    EXPECT_EQ(empty.Get(0), nullptr);
    EXPECT_FALSE(empty.SetLength(-1));

    cOwningArrayDelete<Tracked> array;
    ASSERT_TRUE(array.SetLength(2));
    Tracked outside(9);
    for (int64_t index : {int64_t{-1}, int64_t{2}, int64_t{1} << 40}) {
        EXPECT_FALSE(array.ClearAt(index)) << index;
        EXPECT_FALSE(array.Set(index, &outside)) << index;
        EXPECT_EQ(array.Get(index), nullptr) << index;
    }
}

TEST(CArray, DestroyingThroughTheBaseDeletesElementsWithTheirOwnDestructor) {
    Tracked::live = 0;
    TrackedChild::childDeletes = 0;
    cArray<Tracked>* array = new cOwningArrayDelete<Tracked>();
    ASSERT_TRUE(array->SetLength(3));
    array->Set(0, new TrackedChild(0));
    array->Set(2, new Tracked(2));
    delete array;
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(TrackedChild::childDeletes, 1);
}

TEST(CArray, PlainArrayNeverReleasesElements) {
    Tracked::live = 0;
    Tracked a(1), b(2);
    {
        cArray<Tracked> array;
        ASSERT_TRUE(array.SetLength(2));
        array.Set(0, &a);
        array.Set(1, &b);
        array.Set(1, &a);
        ASSERT_TRUE(array.SetLength(1));
        EXPECT_EQ(array.Get(0), &a);
    }
    EXPECT_EQ(Tracked::live, 2);
}

TEST(CArray, OwningFreeGivesBlocksBack) {
    // The sanitizer build reports a leak or a double free if the blocks are mishandled.
    cOwningArrayFree<char> array;
    ASSERT_TRUE(array.SetLength(3));
    array.Set(0, NewText("a"));
    array.Set(2, NewText("c"));
    array.Set(0, NewText("b"));
    ASSERT_TRUE(array.SetLength(1));
    EXPECT_STREQ(array.Get(0), "b");
}

TEST(CArrayMemory, SetLengthFreesOwnedTextsItDrops) {
    static char dataText[] = "in game data"; // not a memory-manager block: never freed
    cArrayMemory texts;
    ASSERT_TRUE(cArrayMemory_SetLength(&texts, 3));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(texts.items[i], nullptr);
    texts.items[0] = NewText("zero");
    texts.items[1] = dataText;
    texts.items[2] = NewText("two");

    ASSERT_TRUE(cArrayMemory_SetLength(&texts, 5));
    EXPECT_STREQ(texts.items[2], "two");
    EXPECT_EQ(texts.items[4], nullptr);

    ASSERT_TRUE(cArrayMemory_SetLength(&texts, 1)); // frees "two", leaves the data text alone
    EXPECT_EQ(texts.count, 1);
    EXPECT_STREQ(texts.items[0], "zero");

    EXPECT_FALSE(cArrayMemory_SetLength(&texts, -1));
    EXPECT_EQ(texts.count, 1);

    ASSERT_TRUE(cArrayMemory_SetLength(&texts, 0));
    EXPECT_EQ(texts.count, 0);
    EXPECT_EQ(texts.items, nullptr);
    EXPECT_STREQ(dataText, "in game data");
}

// A shrink whose smaller block is refused is no failure and raises nothing: the larger block serves,
// its dropped entries freed and null.
TEST(CArrayMemory, AShrinkWhoseBlockIsRefusedKeepsTheLargerOne) {
    cArrayMemory texts;
    ASSERT_TRUE(cArrayMemory_SetLength(&texts, 100));
    texts.items[0] = NewText("zero");
    texts.items[80] = NewText("eighty");
    bool shrunk = false;
    {
        const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised);
        EXPECT_NO_THROW(shrunk = cArrayMemory_SetLength(&texts, 50));
    }
    EXPECT_TRUE(shrunk);
    EXPECT_EQ(texts.count, 50);
    EXPECT_STREQ(texts.items[0], "zero");
    ASSERT_TRUE(cArrayMemory_SetLength(&texts, 0));
}

TEST(CArrayStruct, FreeEmptiesTheTable) {
    struct Record {
        int a, b;
    };
    cArrayStruct<Record> table;
    table.count = 4;
    table.elements = static_cast<Record*>(MemoryManager_Alloc(4 * sizeof(Record), __FILE__, __LINE__, true));
    cArrayStruct_Free(&table);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.elements, nullptr);
}

TEST(PtrList, AddUniqueAppendsNewPointersAndFindsKnownOnes) {
    int values[5];
    PtrList list;
    EXPECT_EQ(PtrList_AddUnique(&list, &values[0]), 0);
    EXPECT_EQ(list.capacity, 1);
    EXPECT_EQ(PtrList_AddUnique(&list, &values[1]), 1);
    EXPECT_EQ(PtrList_AddUnique(&list, &values[0]), 0);
    EXPECT_EQ(PtrList_AddUnique(&list, &values[2]), 2);
    EXPECT_EQ(PtrList_AddUnique(&list, &values[3]), 3);
    EXPECT_EQ(list.capacity, 4);
    EXPECT_EQ(PtrList_AddUnique(&list, &values[2]), 2);
    EXPECT_EQ(PtrList_AddUnique(&list, &values[4]), 4);
    EXPECT_EQ(list.count, 5);
    EXPECT_EQ(list.capacity, 8);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.items[i], &values[i]);
    PtrList_Free(&list);
    EXPECT_EQ(list.count, 0);
}

} // namespace
