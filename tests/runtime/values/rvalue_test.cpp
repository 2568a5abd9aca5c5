/*
 * Checks the sharing rules of single RValues and of the string records behind them: what copying,
 * overwriting and freeing do to counts, owners and memory. The helpers build plain values that the
 * tests release by hand, through Drop, RValue_Free or the record functions. Arrays live on the
 * stack here, which works because releasing one never frees it. Several tests prove a release only
 * indirectly, through the sanitizer or the heap totals.
 */
#include "runtime/values/rvalue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/ref_string.h"
#include "support/heap_countdown.h"

#include <cstring>

namespace {

// This kind needs no release, so a value that starts this way can be overwritten without freeing
// anything.
RValue Undefined() {
    RValue value{};
    value.kind = RVK_UNDEFINED;
    return value;
}

RValue Number(double x) {
    RValue value{};
    value.val = x;
    value.kind = RVK_NUMBER;
    return value;
}

RValue String(const char* text) {
    RValue value = Undefined();
    RValue_SetString(&value, text);
    return value;
}

// Takes no count of its own: a new array starts at 1, and that count stands for this value.
RValue ArrayValue(RefDynamicArrayOfRValue* array) {
    RValue value{};
    value.arr = array;
    value.kind = RVK_ARRAY;
    return value;
}

// The record comes from the memory manager because its last release gives it back there. It starts
// with a count of 1, which belongs to the caller.
RefCountedString* NewRecordFor(const char* text) {
    auto* record = static_cast<RefCountedString*>(
        MemoryManager_Alloc(sizeof(RefCountedString), __FILE__, __LINE__, false));
    RefCountedString_Create(record, text);
    return record;
}

// Releases by the kind rule, then resets the value, since RValue_Free leaves the kind as it was.
// An owned pointer is not deleted this way, because the rule does not cover RVK_PTR.
void Drop(RValue* value) {
    if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
    *value = Undefined();
}

// Sets the current self for one test and restores it.
struct CurrentSelf {
    // The member initializer runs before the constructor body, so the old self is saved before it
    // is replaced.
    QXObjectBase* saved = g_pCurrentSelf;
    explicit CurrentSelf(QXObjectBase* self) { g_pCurrentSelf = self; }
    ~CurrentSelf() { g_pCurrentSelf = saved; }
};

TEST(RValue, ReleaseRuleCoversStringsArraysAndObjectsOnly) {
    // The rule sees only the kind word and no flags, so RVK_PTR counts as needing no release even
    // for a pointer marked as owned.
    const struct {
        uint32_t kindWord;
        bool needsRelease;
    } cases[] = {
        {RVK_NUMBER, false}, {RVK_STRING, true},     {RVK_ARRAY, true},     {RVK_PTR, false},
        {RVK_VEC3, false},   {RVK_UNDEFINED, false}, {RVK_OBJECT, true},    {RVK_INT32, false},
        {RVK_VEC4, false},   {RVK_VEC44, false},     {RVK_INT64, false},    {RVK_ACCESSOR, false},
        {RVK_NULL, false},   {RVK_BOOL, false},      {RVK_ITERATOR, false}, {RVK_REF, false},
        {RVK_UNSET, false},  {0x05000001, true}, // the top byte of the kind word is not the kind
    };
    for (const auto& c : cases)
        EXPECT_EQ(RValue_NeedsRelease(c.kindWord), c.needsRelease) << c.kindWord;
    RValue tagged{};
    tagged.kind = 0x05000000 | RVK_BOOL;
    EXPECT_EQ(RValue_GetKind(&tagged), RVK_BOOL);
}

TEST(RValue, CopyOfNumbersCopiesAllSixteenBytes) {
    RValue src = Number(2.5);
    src.flags = 6;
    RValue dst = Number(-1);
    RValue_Copy(&dst, &src);
    EXPECT_EQ(dst.val, 2.5);
    EXPECT_EQ(dst.flags, 6u);
    EXPECT_EQ(dst.kind, RVK_NUMBER);

    RValue big{};
    // This integer needs more significant bits than a double holds, so a copy that converted it to
    // a number on the way would not compare equal.
    big.v64 = 0x123456789ABCDEF0;
    big.kind = RVK_INT64;
    RValue_Copy(&dst, &big);
    EXPECT_EQ(dst.v64, 0x123456789ABCDEF0);
    EXPECT_EQ(dst.kind, RVK_INT64);
}

TEST(RValue, StringsAreSharedAndCounted) {
    char text[] = "horn";
    RValue a = String(text);
    text[0] = 'c'; // the record holds its own copy
    EXPECT_STREQ(RValue_StringOrEmpty(&a), "horn");
    EXPECT_EQ(RefCountedString_Length(a.str), 4u);
    EXPECT_EQ(a.flags, 0u);

    RValue b = Undefined();
    RValue_Copy(&b, &a);
    EXPECT_EQ(b.str, a.str);
    EXPECT_EQ(a.str->refCount, 2);

    // Overwriting a string value through the copy releases its share.
    RValue n = Number(7);
    // Overwriting a takes the count from 2 to 1, leaving b as the only holder.
    RValue_Copy(&a, &n);
    EXPECT_EQ(a.kind, RVK_NUMBER);
    EXPECT_EQ(b.str->refCount, 1);
    EXPECT_STREQ(RValue_StringOrEmpty(&b), "horn");

    RValue_Free(&b);
    // The cleared payload keeps the leftover string kind harmless, as freeing a string value with
    // a null record does nothing.
    EXPECT_EQ(b.str, nullptr);
    EXPECT_EQ(b.kind, RVK_STRING); // the caller resets the kind
}

TEST(RValue, CopyIntoItselfKeepsALastShare) {
    RValue v = String("ram");
    // The value holds the only count, so releasing the target before sharing the source would free
    // the record about to be copied.
    RValue_Copy(&v, &v);
    ASSERT_EQ(v.kind, RVK_STRING);
    EXPECT_EQ(v.str->refCount, 1);
    EXPECT_STREQ(RValue_StringOrEmpty(&v), "ram");
    Drop(&v);

    RefDynamicArrayOfRValue array;
    RValue a = ArrayValue(&array);
    RValue_Copy(&a, &a);
    EXPECT_EQ(array.refCount, 1);
    EXPECT_EQ(a.arr, &array);
}

TEST(RValue, ConstantStringFreesItsRecordButNotItsText) {
    static const char literal[] = "level";
    RValue v{};
    // Flags set beforehand show that RValue_SetConstString keeps them, whereas RValue_SetString
    // resets them to 0.
    v.flags = 2;
    v.kind = RVK_UNSET;
    RValue_SetConstString(&v, literal);
    ASSERT_EQ(v.kind, RVK_STRING);
    EXPECT_EQ(v.flags, 2u);
    EXPECT_EQ(v.str->text, literal);
    // The stored length also carries the constant-text mark, so the plain length of 5 has to be
    // read through RefCountedString_Length.
    EXPECT_EQ(v.str->length, 5u | RCS_CONSTANT_TEXT);
    EXPECT_EQ(RefCountedString_Length(v.str), 5u);

    RValue copy = Undefined();
    RValue_Copy(&copy, &v);
    Drop(&v);
    EXPECT_STREQ(RValue_StringOrEmpty(&copy), "level");
    Drop(&copy); // count 0: frees the record; freeing the literal would trip the sanitizer
    EXPECT_STREQ(literal, "level");

    RValue none = Undefined();
    RValue_SetConstString(&none, nullptr);
    // A null text gets neither a length nor the constant mark.
    EXPECT_EQ(none.str->length, 0u);
    EXPECT_STREQ(RValue_StringOrEmpty(&none), "");
    Drop(&none);
}

TEST(RValue, NullStringsReadAsEmpty) {
    // A string value can lack its record altogether, as here, or have a record whose text is null,
    // as further down; both must read as empty.
    RValue nullPayload{};
    nullPayload.kind = RVK_STRING;
    EXPECT_STREQ(RValue_StringOrEmpty(&nullPayload), "");
    RValue copy = Undefined();
    RValue_Copy(&copy, &nullPayload);
    EXPECT_EQ(copy.str, nullptr);
    RValue_Free(&nullPayload);
    EXPECT_EQ(nullPayload.str, nullptr);

    RValue nullText = String(nullptr);
    ASSERT_NE(nullText.str, nullptr);
    EXPECT_EQ(nullText.str->text, nullptr);
    EXPECT_EQ(nullText.str->length, 0u);
    EXPECT_STREQ(RValue_StringOrEmpty(&nullText), "");
    Drop(&nullText);

    const RValue number = Number(1);
    // Compares addresses, not text: a value that is no string yields the one shared empty string.
    EXPECT_EQ(RValue_StringOrEmpty(&number), Code_GetEmptyString());
}

// A record's memory comes back from the pools as the last string left it: a hash kept there for a
// map key must not pass to the next text.
TEST(RValue, EveryNewStringRecordStartsWithNoKeptHash) {
    // The three forms are text handed over, text copied and constant text; each fills in a new
    // record by its own call.
    for (int form = 0; form < 3; ++form) {
        RValue first{};
        RValue_SetString(&first, "first");
        first.str->hashCache = RCS_HASH_KNOWN | 1234u;
        // Freeing the first record just before making the second lets the pools hand the same
        // memory out again, with the marked hash still in it.
        RValue_Free(&first);
        RValue second{};
        if (form == 0) {
            // Seven bytes hold the six letters and the terminator; the length passed below leaves
            // the terminator out.
            auto* text = static_cast<char*>(MemoryManager_Alloc(7, __FILE__, __LINE__, false));
            std::memcpy(text, "second", 7);
            RValue_SetStringTaking(&second, text, 6);
        } else if (form == 1) {
            RValue_SetString(&second, "second");
        } else {
            RValue_SetConstString(&second, "second");
        }
        EXPECT_EQ(second.str->hashCache, 0u) << "form " << form;
        RValue_Free(&second);
    }
}

// The text handed over is the record's, or freed: also when the refusal of the record's memory raises.
TEST(RValue, ATakenTextIsFreedWhenItsRecordIsRefused) {
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        char* text = nullptr;
        RValue taken{};
        heapcountdown::EachRefusalFrom(
            [&] {
                // The text is allocated in this preparing step, apart from the call under test, so
                // that a refusal there strikes with the text already made. The test never frees it
                // itself.
                text = static_cast<char*>(MemoryManager_Alloc(5, __FILE__, __LINE__, false));
                std::memcpy(text, "text", 5);
            },
            [&] { RValue_SetStringTaking(&taken, text, 4); },
            [&](const heapcountdown::Run& run) {
                if (!run.refused) {
                    EXPECT_STREQ(taken.str->text, "text");
                }
                RValue_Free(&taken);
                taken = RValue{};
            },
            answer);
    }
}

TEST(RValue, SetStringAndSetStringRecordReleaseTheOldContents) {
    RValue v = String("old");
    RefCountedString* old = v.str;
    // The second holder keeps the old record alive, so its count can still be read after v lets it
    // go.
    RValue keep = Undefined();
    RValue_Copy(&keep, &v);
    v.flags = 4;

    RValue_SetString(&v, "new");
    EXPECT_EQ(old->refCount, 1);
    EXPECT_EQ(v.flags, 0u);
    EXPECT_STREQ(RValue_StringOrEmpty(&v), "new");

    // An engine-held record (a caption) is shared, not copied.
    RefCountedString* caption = NewRecordFor("Hornclash");
    RValue_SetStringRecord(&v, caption);
    EXPECT_EQ(v.str, caption);
    EXPECT_EQ(caption->refCount, 2);
    Drop(&v);
    EXPECT_EQ(caption->refCount, 1);
    EXPECT_STREQ(caption->text, "Hornclash");
    // The caller's own count is the last one, so this frees the record.
    RefCountedString_Release(caption);
    Drop(&keep);
}

TEST(RValue, ReleasingAnArrayNeverFreesItAndGivesItAnOwner) {
    // An array can stand in for the current self because its type converts to QXObjectBase.
    RefDynamicArrayOfRValue self;
    CurrentSelf current(&self);

    RefDynamicArrayOfRValue array;
    RValue a = ArrayValue(&array);
    RValue_Free(&a);
    EXPECT_EQ(array.refCount, 0); // left for the collector
    EXPECT_EQ(array.owner, &self);
    // Unlike a string, a released array stays in the value, payload and kind alike.
    EXPECT_EQ(a.arr, &array);
    EXPECT_EQ(a.kind, RVK_ARRAY);

    RefDynamicArrayOfRValue other;
    array.owner = &other;
    RValue_Free(&a);
    EXPECT_EQ(array.owner, &other); // an owner is never replaced

    RValue nullArray = ArrayValue(nullptr);
    RValue_Free(&nullArray);
    EXPECT_EQ(nullArray.arr, nullptr);
}

TEST(RValue, CopyingAnArrayCountsItAndOwnsItWhenUnowned) {
    RefDynamicArrayOfRValue self;
    CurrentSelf current(&self);
    RefDynamicArrayOfRValue array;
    const RValue a = ArrayValue(&array);

    using Copier = void (*)(RValue*, const RValue*);
    // The three payload copiers must agree on counting and on giving an unowned array its owner.
    for (Copier copy : {Copier{RValue_CopyRefPayload}, Copier{RValue_CopyRefPayloadInline},
                        Copier{RValue_CopyRefPayloadVM}}) {
        // All rounds share one array, so its count and owner go back to the start each time.
        array.refCount = 1;
        array.owner = nullptr;
        RValue b = Undefined();
        copy(&b, &a);
        EXPECT_EQ(b.arr, &array);
        EXPECT_EQ(array.refCount, 2);
        EXPECT_EQ(array.owner, &self);
    }

    RefDynamicArrayOfRValue other;
    array.owner = &other;
    RValue b = Number(0);
    RValue_Copy(&b, &a);
    EXPECT_EQ(b.kind, RVK_ARRAY);
    EXPECT_EQ(array.owner, &other);
}

// Counts deletions in the test's own variable, so they can be read after the object is gone.
struct Owned : RValueOwnedObject {
    explicit Owned(int* deletions) : deletions(deletions) {}
    ~Owned() override { ++*deletions; }
    int* deletions;
};

TEST(RValue, OwnedPointerIsDeletedOnlyByADirectFree) {
    int deletions = 0;
    Owned* pointee = new Owned(&deletions);
    RValue p{};
    p.ptr = pointee;
    p.flags = RVF_OWNED;
    p.kind = RVK_PTR;

    // A plain struct copy duplicates the pointer and its owned flag. Overwriting it goes by the
    // kind rule, which passes over RVK_PTR, so the object lives on for p.
    RValue alias = p; // an owner that overwrites through the release rule
    RValue n = Number(1);
    RValue_Copy(&alias, &n);
    EXPECT_EQ(deletions, 0);

    RValue borrowed = p;
    borrowed.flags = 0;
    RValue_Free(&borrowed);
    EXPECT_EQ(deletions, 0);

    RValue_Free(&p);
    EXPECT_EQ(deletions, 1);
    // The object is gone by now, so only the address may be compared.
    EXPECT_EQ(p.ptr, pointee); // payload left for the caller
}

TEST(RefCountedString, DeleteFreesASharedRecordButNeverConstantText) {
    RefCountedString* shared = NewRecordFor("token");
    // Delete frees the record whatever its count says, unlike Release, which takes off one count
    // at a time.
    shared->refCount = 3;
    RefCountedString_Delete(shared); // a leak here is reported by the sanitizer at exit

    static const char literal[] = "menu";
    RValue constant = Undefined();
    RValue_SetConstString(&constant, literal);
    RefCountedString_Delete(constant.str);
    EXPECT_STREQ(literal, "menu");
}

// Releases record perThread times on each of four threads started together.
void ReleaseOnFourThreads(RefCountedString* record, int perThread) {
    constexpr int threads = 4;
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([=, &ready] {
            ++ready;
            // Each thread spins until all four have arrived, so that the releases really overlap
            // instead of running one thread after another.
            while (ready.load() < threads) {
            }
            for (int i = 0; i < perThread; ++i)
                RefCountedString_Release(record);
        });
    // The threads hold a reference to the local ready counter, so they must end before this
    // function returns.
    for (std::thread& worker : workers)
        worker.join();
}

TEST(RefCountedString, ReleasesFromSeveralThreadsFreeTheRecordOnce) {
    constexpr int perThread = 50000;
    RefCountedString_CreateMutex();   // as at process start
    // A null record is accepted and ignored, so this run only warms up the threads.
    ReleaseOnFourThreads(nullptr, 1); // the first threads leave lasting runtime state behind
    uint64_t usedBefore, usedAfter, unused;
    MemoryManager_GetHeapTotals(&usedBefore, &unused, &unused);
    RefCountedString* record = NewRecordFor("shared");
    // One count for each release, 4 * 50000 = 200000 in all, so exactly the last one frees the
    // record. The 4 must match the thread count in ReleaseOnFourThreads.
    record->refCount = 4 * perThread;
    ReleaseOnFourThreads(record, perThread);
    // A lost decrement would keep the record; a doubled one would free it twice.
    MemoryManager_GetHeapTotals(&usedAfter, &unused, &unused);
    EXPECT_EQ(usedAfter, usedBefore);
}

} // namespace
