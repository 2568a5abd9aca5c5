/*
 * Checks how script arrays held in RValues behave when written, read, shared and cloned, and what
 * survives when memory for a write is refused. Each test starts with selfA as the current self,
 * builds its arrays through RValue_ArraySetValue and notes them in the fixture, which deletes them
 * after the test body. Who counts as the writer matters: tests that switch to selfB change both
 * g_pCurrentSelf and the self passed to the call. The refusal tests repeat one write under failing
 * allocations and check after each run that the value is either wholly old or validly new.
 */
#include "runtime/values/ref_array.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/memory/memory_manager.h"
#include "runtime/semantics/value_text.h"
#include "runtime/values/compiled_code.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

using namespace testvalues;

namespace {

// Runs a test as the code of one instance or struct, and frees the arrays it made: nothing but the
// collector frees arrays, and no collector runs here. Arrays are freed in the order they were noted,
// holders before the arrays they hold, since freeing a holder releases its elements.
class RefArray : public ::testing::Test {
  protected:
    // Two distinct identities for array ownership; the tests only compare their addresses.
    QXObjectBase selfA, selfB;
    std::vector<RefDynamicArrayOfRValue*> made;

    void SetUp() override { g_pCurrentSelf = &selfA; }
    void TearDown() override {
        // Both globals outlive the fixture: a current self left here would point at a destroyed
        // member, and a pending index error would show up in the next test.
        g_pCurrentSelf = nullptr;
        g_ArrayIndexError = {0, 0, 0, 0, -1};
        // The test body has returned by now, so its Held locals are destroyed before the arrays
        // they pointed to.
        for (RefDynamicArrayOfRValue* array : made)
            delete array;
    }
    // Notes the array a value holds so that the test frees it.
    RefDynamicArrayOfRValue* Track(const RValue& value) {
        // The search by address keeps an array from being listed, and so deleted, twice. Callers
        // rely on this when they track the same value after each of several runs.
        if (RValue_GetKind(&value) == RVK_ARRAY && value.arr != nullptr &&
            std::find(made.begin(), made.end(), value.arr) == made.end())
            made.push_back(value.arr);
        return value.arr;
    }
    // Reads an element by value: with both last arguments false the result is the element itself,
    // whereas the nested writes below pass true and get a pointer to its slot.
    RValue Element(const RValue& array, int32_t index) {
        RValue out = Make(RVK_UNDEFINED);
        RValue copy = array;
        RValue_GetProperty(&out, &copy, g_pCurrentSelf, index, false, false);
        return out;
    }
};

} // namespace

TEST_F(RefArray, WritingBeyondTheEndGrowsWithZeros) {
    Held a;
    // Index 5 needs a length of 5 + 1 = 6, so slots 0 to 4 come into being along with it. The
    // temporary Held lives until the end of the full expression, which is long enough for the call
    // to read through the pointer.
    ASSERT_TRUE(RValue_ArraySetValue(a.get(), &*Held(Real(9)), &selfA, 5));
    RefDynamicArrayOfRValue* array = Track(*a);
    ASSERT_EQ(array->length, 6);
    EXPECT_EQ(array->owner, &selfA);
    for (int i = 0; i < 5; ++i) {
        // The kind is checked as well as the number, since a zeroed payload of some other kind
        // would also read as 0.0.
        EXPECT_EQ(RValue_GetKind(&array->items[i]), RVK_NUMBER);
        EXPECT_EQ(array->items[i].val, 0.0);
    }
    EXPECT_EQ(array->items[5].val, 9.0);
}

TEST_F(RefArray, SharedArrayIsCopiedForAnotherWriterOnly) {
    Held a, b;
    EXPECT_TRUE(RValue_ArraySetValue(a.get(), &*Held(Real(1)), &selfA, 0));
    EXPECT_TRUE(RValue_ArraySetValue(a.get(), &*Held(Real(2)), &selfA, 1));
    RefDynamicArrayOfRValue* shared = Track(*a);
    RValue_Copy(b.get(), a.get()); // b = a
    EXPECT_EQ(shared->refCount, 2);

    g_pCurrentSelf = &selfB;
    // The array has two holders and the writer is not its owner, so b moves to a copy with a count
    // of 1 while the shared array drops from 2 to 1.
    ASSERT_TRUE(RValue_ArraySetValue(b.get(), &*Held(Real(7)), &selfB, 0));
    RefDynamicArrayOfRValue* copy = Track(*b);
    ASSERT_NE(copy, shared);
    EXPECT_EQ(copy->owner, &selfB);
    EXPECT_EQ(copy->refCount, 1);
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_EQ(copy->items[0].val, 7.0);
    EXPECT_EQ(copy->items[1].val, 2.0);
    EXPECT_EQ(shared->items[0].val, 1.0); // a unchanged

    // The owner, holding the only count, writes in place.
    g_pCurrentSelf = &selfA;
    ASSERT_TRUE(RValue_ArraySetValue(a.get(), &*Held(Real(5)), &selfA, 0));
    EXPECT_EQ(a.get()->arr, shared);
    EXPECT_EQ(shared->items[0].val, 5.0);
    // So does another writer once nothing else shares the array.
    g_pCurrentSelf = &selfB;
    // This call takes no self, so the writer is the current one, selfB. The owner is still selfA,
    // but with a count of 1 there is nobody to protect and the slot comes from the same array.
    RValue* slot = RValue_ArrayCopyOnWrite(a.get(), 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(a.get()->arr, shared);
}

TEST_F(RefArray, CopiesShareStringsWithCounts) {
    Held a, b;
    Held text = Held::Text("s");
    EXPECT_TRUE(RValue_ArraySetValue(a.get(), text.get(), &selfA, 0));
    RefDynamicArrayOfRValue* shared = Track(*a);
    // One count for the local value and one for element 0.
    EXPECT_EQ(text.get()->str->refCount, 2);
    RValue_Copy(b.get(), a.get());
    g_pCurrentSelf = &selfB;
    // Writing index 1 forces the copy but leaves element 0 as it was carried over, so its string
    // can be compared between the two arrays.
    EXPECT_TRUE(RValue_ArraySetValue(b.get(), &*Held(Real(0)), &selfB, 1));
    Track(*b);
    EXPECT_EQ(text.get()->str->refCount, 3); // both arrays hold it
    EXPECT_EQ(b.get()->arr->items[0].str, shared->items[0].str);
}

TEST_F(RefArray, ElementOfTheSameArrayIsReadFromTheGrownBlock) {
    Held a;
    Held text = Held::Text("first");
    EXPECT_TRUE(RValue_ArraySetValue(a.get(), text.get(), &selfA, 0));
    RefDynamicArrayOfRValue* array = Track(*a);
    // a[10] = a[0]: the source lies in the block that growing replaces.
    ASSERT_TRUE(RValue_ArraySetValue(a.get(), &array->items[0], &selfA, 10));
    ASSERT_EQ(array->length, 11);
    EXPECT_STREQ(RValue_StringOrEmpty(&array->items[10]), "first");
    // The holders are the local value, element 0 and element 10.
    EXPECT_EQ(text.get()->str->refCount, 3);
    // a[0] = a[0] changes nothing.
    ASSERT_TRUE(RValue_ArraySetValue(a.get(), &array->items[0], &selfA, 0));
    // The local value would keep the record alive even if a count were lost here, so the count
    // itself is what has to be checked.
    EXPECT_EQ(text.get()->str->refCount, 3);
}

TEST_F(RefArray, ImmutableArrayRefusesWritesBeforeStoring) {
    Held a;
    EXPECT_TRUE(RValue_ArraySetValue(a.get(), &*Held(Real(1)), &selfA, 0));
    RefDynamicArrayOfRValue* array = Track(*a);
    array->arrayFlags |= REFARRAY_IMMUTABLE;
    // Index 3 lies past the end, so an unchanged length of 1 shows that the refusal comes before
    // any growth.
    EXPECT_EQ(ErrorOf([&] { (void)RValue_ArraySetValue(a.get(), &*Held(Real(2)), &selfA, 3); }),
              "Unable to write to immutable array");
    EXPECT_EQ(array->length, 1);
    EXPECT_EQ(array->items[0].val, 1.0);
    EXPECT_EQ(ErrorOf([&] { (void)RValue_ArrayCopyOnWrite(a.get(), 0); }), "Unable to write to immutable array");
    // With errors muted the calls return instead of raising, and the refusal shows only in the
    // false or null result.
    MutedErrors muted;
    EXPECT_FALSE(RValue_ArraySetValue(a.get(), &*Held(Real(2)), &selfA, 0));
    EXPECT_EQ(RValue_ArrayCopyOnWrite(a.get(), 0), nullptr);
    EXPECT_EQ(array->items[0].val, 1.0);
}

TEST_F(RefArray, NestedWriteTurnsTheElementIntoAnArray) {
    Held a;
    EXPECT_TRUE(RValue_ArraySetValue(a.get(), &*Held(Real(4)), &selfA, 0));
    RefDynamicArrayOfRValue* outer = Track(*a);
    // a[2][1] = "x"
    RValue place = Make(RVK_UNDEFINED);
    // Asking for a place to write grows the outer array to 3, makes element 2 an array and yields
    // a pointer to that element.
    ASSERT_TRUE(RValue_GetProperty(&place, a.get(), &selfA, 2, true, true));
    ASSERT_EQ(RValue_GetKind(&place), RVK_PTR);
    EXPECT_EQ(g_pCurrentArrayContainer, outer);
    RValue* element = static_cast<RValue*>(place.ptr);
    // The pointer leads into the outer array's own block, so it is good only until that array
    // grows again.
    ASSERT_EQ(element, &outer->items[2]);
    ASSERT_TRUE(RValue_ArraySetValue(element, &*Held::Text("x"), &selfA, 1));
    Track(*element);
    // a[0][0] = 5 replaces the number 4 with a new array first.
    ASSERT_TRUE(RValue_GetProperty(&place, a.get(), &selfA, 0, true, true));
    element = static_cast<RValue*>(place.ptr);
    ASSERT_TRUE(RValue_ArraySetValue(element, &*Held(Real(5)), &selfA, 0));
    Track(*element);

    // The text buffer starts out null and is allocated by RValue_ToString; the caller has to free
    // it.
    size_t cursor = 0, capacity = 0;
    char* text = nullptr;
    RValue_ToString(&cursor, &text, &capacity, a.get());
    // Element 1 was never written: its 0 comes from growing the outer array to reach index 2. The
    // 0 before "x" arises the same way in the inner array.
    EXPECT_STREQ(text, "[ [ 5 ],0,[ 0,\"x\" ] ]");
    MemoryManager_Free(text);

    // An element read clears the container; a read never grows.
    RValue out = Element(*a, 1);
    EXPECT_EQ(g_pCurrentArrayContainer, nullptr);
    EXPECT_EQ(out.val, 0.0);
}

// A nested write turns an element into an array only once the array is made: a refusal of its memory,
// muted or raised, leaves the number or text the element held.
TEST_F(RefArray, ANestedWriteRefusedItsArrayKeepsTheElement) {
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        Held a;
        EXPECT_TRUE(RValue_ArraySetValue(a.get(), &*Held(Real(4)), &selfA, 0));
        EXPECT_TRUE(RValue_ArraySetValue(a.get(), &*Held::Text("x"), &selfA, 1));
        RefDynamicArrayOfRValue* outer = Track(*a);
        // Element 0 starts as a number and element 1 as text, so both a plain payload and a
        // counted one are put at risk.
        for (int32_t index : {0, 1}) {
            RValue place = Make(RVK_UNDEFINED);
            const bool completed = heapcountdown::EachRefusalUncounted(
                [&] { RValue_GetProperty(&place, a.get(), &selfA, index, true, true); },
                [&](bool) {
                    const RValue* element = &outer->items[index];
                    // A run that got its memory ends here with an array in the slot, which still
                    // has to be noted for freeing.
                    if (RValue_GetKind(element) == RVK_ARRAY) {
                        Track(*element);
                        return;
                    }
                    EXPECT_EQ(RValue_GetKind(element), index == 0 ? RVK_NUMBER : RVK_STRING);
                    // Turning both cases into strings lets one comparison serve them: the number 4
                    // is compared as "4.000000", the text as "x".
                    EXPECT_EQ(index == 0 ? std::to_string(element->val) : RValue_StringOrEmpty(element),
                              index == 0 ? std::to_string(4.0) : "x");
                },
                answer);
            EXPECT_TRUE(completed);
            EXPECT_EQ(RValue_GetKind(&outer->items[index]), RVK_ARRAY);
        }
    }
}

TEST_F(RefArray, BadIndexesAreLeftPending) {
    Held a;
    EXPECT_TRUE(RValue_ArraySetValue(a.get(), &*Held(Real(1)), &selfA, 1));
    Track(*a);
    RValue out = Make(RVK_UNDEFINED);
    // The array has length 2. A failed read still sets the result, to the number 0, and records
    // the index and length in the global instead of raising.
    EXPECT_FALSE(RValue_GetProperty(&out, a.get(), &selfA, -1, false, false));
    EXPECT_EQ(RValue_GetKind(&out), RVK_NUMBER);
    EXPECT_EQ(out.val, 0.0);
    EXPECT_EQ(g_ArrayIndexError.set, 1);
    EXPECT_EQ(g_ArrayIndexError.index, -1);
    EXPECT_EQ(g_ArrayIndexError.length, 2);
    // Index 2 equals the length and is the first one past the end; its error takes the place of
    // the one recorded for -1.
    EXPECT_FALSE(RValue_GetProperty(&out, a.get(), &selfA, 2, false, false));
    EXPECT_EQ(g_ArrayIndexError.index, 2);
    EXPECT_FALSE(RValue_ArraySetValue(a.get(), &*Held(Real(1)), &selfA, -3));
    EXPECT_EQ(g_ArrayIndexError.index, -3);
    EXPECT_EQ(a.get()->arr->length, 2);
    EXPECT_EQ(RValue_ArrayCopyOnWrite(a.get(), -1), nullptr);

    // Indexing something that is no array raises at once, unlike a bad index into a real array.
    Held number(Real(3));
    EXPECT_EQ(ErrorOf([&] { RValue_GetProperty(&out, number.get(), &selfA, 0, false, false); }),
              "trying to index a variable which is not an array");
    EXPECT_EQ(ErrorOf([] {
                  RValue unset = Make(RVK_UNSET);
                  RValue_ArrayGetItem(&unset, 0);
              }),
              "ARRAY argument is unset");
    EXPECT_EQ(RValue_ArrayGetItem(a.get(), 2), nullptr);
    // The item is a pointer into the array, not a copy.
    EXPECT_EQ(RValue_ArrayGetItem(a.get(), 1), &a.get()->arr->items[1]);
}

TEST_F(RefArray, WholeValueReadAndWrite) {
    Held a, b;
    EXPECT_TRUE(RValue_ArraySetValue(a.get(), &*Held(Real(1)), &selfA, 0));
    RefDynamicArrayOfRValue* array = Track(*a);
    // With the owner cleared, the whole-value read has to pick a new one, which shows which self
    // it uses.
    array->owner = nullptr;
    ASSERT_TRUE(RValue_GetProperty(b.get(), a.get(), &selfB, ARRAY_INDEX_NONE, false, false));
    EXPECT_EQ(b.get()->arr, array);
    EXPECT_EQ(array->owner, &selfA); // the current self, not the given one
    EXPECT_EQ(array->refCount, 2);
    Held c(Real(3));
    // Without an index the array replaces the number in c and gains a third holder; no element is
    // written.
    ASSERT_TRUE(RValue_ArraySetValue(c.get(), a.get(), &selfA, ARRAY_INDEX_NONE));
    EXPECT_EQ(c.get()->arr, array);
    EXPECT_EQ(array->refCount, 3);
}

TEST_F(RefArray, CloneRangeCopiesPartAndDropsTheSourceCount) {
    Held a;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(RValue_ArraySetValue(a.get(), &*Held(Real(i)), &selfA, i));
    RefDynamicArrayOfRValue* source = Track(*a);
    // The clone drops one count from its source, so this adds one beforehand: 1 to 2, then back to
    // 1.
    RefArray_AddRef(source);
    RefDynamicArrayOfRValue* part = RefArray_CloneRange(source, &selfB, 1, 2);
    made.push_back(part);
    EXPECT_EQ(source->refCount, 1);
    ASSERT_EQ(part->length, 2);
    EXPECT_EQ(part->items[0].val, 1.0);
    EXPECT_EQ(part->owner, &selfB);
    // REFARRAY_ALL takes all from the start index to the end, here just element 3 of the four.
    RefDynamicArrayOfRValue* rest = RefArray_CloneRange(source, nullptr, 3, REFARRAY_ALL);
    made.push_back(rest);
    ASSERT_EQ(rest->length, 1);
    RefDynamicArrayOfRValue* beyond = RefArray_CloneRange(source, nullptr, 2, 50);
    made.push_back(beyond);
    // Asking for 50 elements from index 2 is cut to the 4 - 2 = 2 that exist.
    EXPECT_EQ(beyond->length, 2);
    EXPECT_EQ(RefArray_CloneRange(nullptr, nullptr, 0, 1), nullptr);
}

namespace {

// Shows an array as short text for comparison, such as "9,2,3". A nested array appears as "[]"
// whatever it holds, and other elements are read as numbers and cut to integers, so it suits
// arrays of whole numbers only.
std::string Numbers(const RefDynamicArrayOfRValue* array) {
    std::string text;
    for (int32_t i = 0; i < array->length; ++i)
        text += (i > 0 ? "," : "") + (RValue_GetKind(&array->items[i]) == RVK_ARRAY
                                          ? std::string("[]")
                                          : std::to_string(static_cast<int>(array->items[i].val)));
    return text;
}

} // namespace

// A copy-on-write write whose copy memory refuses (raised, or answered with null) leaves the writer's
// value holding the shared array, whole and counted as before; one that has its copy holds it whole.
TEST_F(RefArray, ACopyOnWriteRefusedLeavesTheSharedArray) {
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        for (const bool nested : {false, true}) {
            Held a, b;
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(RValue_ArraySetValue(a.get(), &*Held(Real(i + 1)), &selfA, i));
            RefDynamicArrayOfRValue* shared = Track(*a);
            RValue_Copy(b.get(), a.get());
            // The array was built by selfA and now has two holders, so a write by selfB needs a
            // copy.
            g_pCurrentSelf = &selfB;
            const bool completed = heapcountdown::EachRefusalUncounted(
                [&] {
                    if (nested) {
                        Held place;
                        RValue_GetProperty(place.get(), b.get(), &selfB, 0, true, true);
                    } else {
                        (void)RValue_ArraySetValue(b.get(), &*Held(Real(9)), &selfB, 0);
                    }
                },
                [&](bool) {
                    RefDynamicArrayOfRValue* now = Track(*b);
                    EXPECT_EQ(Numbers(shared), "1,2,3");
                    // The copy itself was refused: b must still hold the shared array, and both
                    // holders must still be counted.
                    if (now == shared) {
                        EXPECT_EQ(shared->refCount, 2);
                        return;
                    }
                    // A nested write may have its copy and not the new row it makes in it.
                    const std::string copied = Numbers(now);
                    EXPECT_TRUE(nested ? copied == "[],2,3" || copied == "1,2,3" : copied == "9,2,3") << copied;
                    // Once b has its copy, only a still holds the shared array.
                    EXPECT_EQ(shared->refCount, 1);
                    RValue_Copy(b.get(), a.get()); // shared again for the next run
                },
                answer);
            EXPECT_TRUE(completed);
            // The next round builds its array as selfA again.
            g_pCurrentSelf = &selfA;
        }
    }
}

// A write that makes a value an array makes and grows the array before the value lets go of what it
// held: a refusal leaves the text or number there.
TEST_F(RefArray, AWriteRefusedItsNewArrayKeepsTheValue) {
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        Held v = Held::Text("x");
        const bool completed = heapcountdown::EachRefusalUncounted(
            [&] { (void)RValue_ArraySetValue(v.get(), &*Held(Real(5)), &selfA, 2); },
            [&](bool) {
                if (RValue_GetKind(v.get()) == RVK_ARRAY) {
                    // Growing to index 2 puts zeros before the 5. The text is then set again so
                    // that a further run would start from the same state.
                    EXPECT_EQ(Numbers(Track(*v)), "0,0,5");
                    v = Held::Text("x");
                    return;
                }
                EXPECT_EQ(RValue_GetKind(v.get()), RVK_STRING);
                EXPECT_STREQ(RValue_StringOrEmpty(v.get()), "x");
            },
            answer);
        EXPECT_TRUE(completed);
    }
}
