// Array creation, element access and editing.
#include "builtins/builtin_fixture.h"

#include "base/memory/memory_manager_control.h"
#include "runtime/values/compiled_code.h"
#include "support/heap_countdown.h"

using namespace libtest;
using testvalues::Real;

namespace {

// Registers the builtins before each test, so that they can be called by name.
class ArrayBuiltins : public ::testing::Test {
  protected:
    void SetUp() override { RegisterLibrary(); }
};

TEST_F(ArrayBuiltins, CreationFillsAndCallsFromTheLastElement) {
    EXPECT_EQ(Text(Call("array_create", {Real(3)})), "[ 0,0,0 ]");
    EXPECT_EQ(Text(Call("array_create", {Real(0)})), "[  ]");
    // A negative length counts as 0 and raises no error.
    EXPECT_EQ(Text(Call("array_create", {Real(-2)})), "[  ]");
    Held shared = Numbers({7});
    // The fill value is shared, not cloned: both elements point to the very array object that was
    // passed in, so a direct write through one shows in the other.
    Held two = Call("array_create", {Real(2), *shared.get()});
    EXPECT_EQ(two.get()->arr->items[0].arr, shared.get()->arr);
    EXPECT_EQ(two.get()->arr->items[1].arr, shared.get()->arr);

    Recorder f([](RValue* result, int32_t, RValue* args) { RValue_SetReal(result, args[0].val * 10); });
    Held made = Call("array_create_ext", {Real(3), f.Value()});
    // The callback gets the index and runs for 2, then 1, then 0, but each answer lands at its own
    // index. The calls therefore read 2, 1, 0 while the array reads 0, 10, 20.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"2", "1", "0"}));
    EXPECT_EQ(Text(made), "[ 0,10,20 ]");
    Held none = Call("array_create_ext", {Real(0), f.Value()});
    EXPECT_EQ(f.calls.size(), 3u);

    EXPECT_EQ(Text(Call("array_concat", {*Numbers({1, 2}).get(), *Numbers({}).get(), *Numbers({3}).get()})),
              "[ 1,2,3 ]");
    EXPECT_EQ(ErrorOfCall("array_concat", {*Numbers({1}).get()}),
              "array_concat :: needs at least 2 arguments to operate on");
}

TEST_F(ArrayBuiltins, BoundsAndTheirMessages) {
    // One call on a fresh array. An empty error means that the call must succeed; the array's text
    // afterwards is checked in both cases, so a refused call must also leave the elements alone.
    struct Case {
        const char* name;
        std::vector<double> start;
        std::vector<double> numbers; // the arguments after the array
        const char* error;
        const char* after;
    };
    // Writes past the end pad with zeros: array_set at 5 on three elements fills 3 and 4 and makes
    // the length 6. An index of 1e10 is held at 2147483647, whose element would need a length of
    // 2147483648. Inserting two values at 2147483646 ends at that same length, so it is refused as
    // well. For array_delete an index equal to the length is accepted and removes nothing, one
    // more is an error, and a count of 100 is cut to what is there.
    const Case cases[] = {
        {"array_get", {1, 2, 3}, {5}, "array_get :: Index [5] out of range [3]", "[ 1,2,3 ]"},
        {"array_get", {1, 2, 3}, {-1}, "array_get :: Index [-1] out of range [3]", "[ 1,2,3 ]"},
        {"array_set", {1, 2, 3}, {5, 9}, "", "[ 1,2,3,0,0,9 ]"},
        {"array_set", {1, 2, 3}, {-1, 9}, "array_set :: variable Index [-1] out of range [3]", "[ 1,2,3 ]"},
        // An index whose length would not fit in 32 bits is refused before the array grows.
        {"array_set", {1, 2, 3}, {1e10, 9}, "array_set :: variable Index [2147483647] out of range [3]",
         "[ 1,2,3 ]"},
        {"array_set_pre", {1}, {2147483647, 9}, "array_set_pre :: variable Index [2147483647] out of range [1]",
         "[ 1 ]"},
        {"array_insert", {1, 2, 3}, {1e10, 8}, "array_insert :: variable Index [2147483647] out of range [3]",
         "[ 1,2,3 ]"},
        {"array_insert", {1, 2, 3}, {2147483646, 8, 9},
         "array_insert :: variable Index [2147483646] out of range [3]", "[ 1,2,3 ]"},
        {"array_set_2D", {1}, {1e10, 0, 9}, "array_set_2d :: variable Index [2147483647] out of range [1]",
         "[ 1 ]"},
        {"array_set_pre", {1}, {-2, 9}, "array_set_pre :: variable Index [-2] out of range [1]", "[ 1 ]"},
        {"array_set_post", {1}, {4, 9}, "array_set_post :: variable Index [4] out of range [1]", "[ 1 ]"},
        {"array_insert", {1, 2, 3}, {1, 8}, "", "[ 1,8,2,3 ]"},
        {"array_insert", {1, 2, 3}, {5, 8}, "", "[ 1,2,3,0,0,8 ]"},
        {"array_insert", {1, 2, 3}, {-1, 8}, "array_insert :: base index cannot be negative", "[ 1,2,3 ]"},
        {"array_delete", {1, 2, 3}, {1, 100}, "", "[ 1 ]"},
        {"array_delete", {1, 2, 3}, {3, 1}, "", "[ 1,2,3 ]"},
        {"array_delete",
         {1, 2, 3},
         {4, 1},
         "array_delete :: index is not within the array bounds",
         "[ 1,2,3 ]"},
        {"array_delete", {1, 2, 3}, {-1, 1}, "array_delete :: base index cannot be negative", "[ 1,2,3 ]"},
        {"array_delete", {1, 2, 3}, {0, -1}, "array_delete :: count delete cannot be negative", "[ 1,2,3 ]"},
        {"array_push", {1}, {}, "", "[ 1 ]"},
        {"array_push", {1}, {2, 3}, "", "[ 1,2,3 ]"},
        {"array_resize", {1, 2, 3}, {1}, "", "[ 1 ]"},
        {"array_resize", {1}, {3}, "", "[ 1,0,0 ]"},
        {"array_resize", {1}, {-3}, "", "[  ]"},
        // an index whose element would make the length overflow
        {"array_set",
         {1, 2, 3},
         {1e10, 9},
         "array_set :: variable Index [2147483647] out of range [3]",
         "[ 1,2,3 ]"},
        {"array_set_pre",
         {1},
         {2147483647, 9},
         "array_set_pre :: variable Index [2147483647] out of range [1]",
         "[ 1 ]"},
        {"array_insert",
         {1, 2, 3},
         {2147483647, 8},
         "array_insert :: variable Index [2147483647] out of range [3]",
         "[ 1,2,3 ]"},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so that growth or deletion by one row can't affect the next.
        Held array = Numbers(c.start);
        std::vector<RValue> args{*array.get()};
        for (double n : c.numbers)
            args.push_back(Real(n));
        EXPECT_EQ(ErrorOfCall(c.name, args), c.error) << c.name;
        EXPECT_EQ(Text(array), c.after) << c.name;
    }

    Held five = Numbers({1, 2, 3, 4, 5});
    // Source and destination overlap in the same array. A plain forward copy would write 1 to
    // position 2 and later read it back as the third source element, giving 1,2,1,2,1; the
    // expected text needs the old values to be kept.
    EXPECT_EQ(ErrorOfCall("array_copy", {*five.get(), Real(2), *five.get(), Real(0), Real(3)}), "");
    EXPECT_EQ(Text(five), "[ 1,2,1,2,3 ]");
    Held dest = Numbers({});
    // Asks for four elements from position 1 of a two-element source: only the 8 exists, and it
    // goes to position 1 of the empty destination, whose position 0 is filled with 0.
    Call("array_copy", {*dest.get(), Real(1), *Numbers({7, 8}).get(), Real(1), Real(4)});
    EXPECT_EQ(Text(dest), "[ 0,8 ]") << "source positions past the end are skipped";
    for (double at : {2147483647.0, 1e10}) {
        // Cleared before each call, so that the check below shows this call set it and not an
        // earlier one.
        g_ArrayIndexError.set = 0;
        Call("array_copy", {*dest.get(), Real(at), *Numbers({7, 8}).get(), Real(0), Real(2)});
        EXPECT_EQ(Text(dest), "[ 0,8 ]") << "a destination past the 32-bit range copies nothing";
        EXPECT_EQ(g_ArrayIndexError.set, 1);
    }
    EXPECT_EQ(ErrorOfCall("array_copy", {*dest.get()}), "array_copy :: takes 5 arguments");
    EXPECT_EQ(ErrorOfCall("array_set", {*dest.get(), Real(0)}), "array_set :: takes 3 arguments");
    EXPECT_EQ(ErrorOfCall("array_set", {Real(1), Real(0), Real(0)}),
              "array_set :: argument 0 is not an array");
    // This message ends with the kind of the wrong value, in decimal and as eight hexadecimal
    // digits.
    EXPECT_EQ(ErrorOfCall("array_get", {testvalues::Make(RVK_INT32), Real(0)}),
              "array_get :: argument 0 is not an array 7(00000007)");
    EXPECT_EQ(ErrorOfCall("array_push", {Real(1), Real(2)}), "array_push :: argument 0 is not an array");
}

// A shrink whose smaller block memory refuses still drops the elements: the array is never left at its
// old length with released elements in it.
TEST_F(ArrayBuiltins, ShrinksTakePlaceWhenTheSmallerBlockIsRefused) {
    struct Case {
        const char* name;
        std::vector<double> numbers; // the arguments after the array
        const char* after;
    };
    const Case cases[] = {{"array_pop", {}, "[ 1,2 ]"},
                          {"array_resize", {1}, "[ 1 ]"},
                          {"array_delete", {0, 2}, "[ 3 ]"}};
    // Refusals are tried in both forms: answered with null, and raised by the out-of-memory
    // handler.
    for (const bool raising : {false, true})
        for (const Case& c : cases) {
            Held a = Numbers({1, 2, 3});
            std::vector<RValue> args = {*a.get()};
            for (double number : c.numbers)
                args.push_back(Real(number));
            const BuiltinFunctionPtr function = BuiltinByName(c.name);
            Held result;
            MemoryManager_SetOutOfMemoryHandler(raising ? heapcountdown::RaiseOutOfMemory : nullptr);
            // Armed after the arguments and the result are in place, so that the refusal meets the
            // builtin itself. It is switched off with -1 before the text is taken.
            MemoryManager_SetThreadHeapCountdown(0);
            // Even with the raising handler no exception may come out: the elements can be dropped
            // within the old block, so a shrink doesn't depend on getting a smaller one.
            EXPECT_NO_THROW(
                function(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data()));
            MemoryManager_SetThreadHeapCountdown(-1);
            MemoryManager_SetOutOfMemoryHandler(nullptr);
            EXPECT_EQ(Text(a), c.after) << c.name << (raising ? " raising" : "");
        }
}

// A push whose growth memory refuses leaves the array as it was, also when the refusal is not raised:
// the later values must not grow it by fewer places.
TEST_F(ArrayBuiltins, APushWithItsGrowthRefusedPushesNothing) {
    const BuiltinFunctionPtr push = BuiltinByName("array_push");
    // Each run pushes onto an array made outside the refusals.
    Held a = Numbers({1, 2});
    // The first function is the attempt, run again with another request refused; the second checks
    // what that attempt left behind and prepares the next one.
    const bool ran = heapcountdown::EachSingleRefusal(
        [&] {
            std::vector<RValue> args = {*a.get(), Real(7), Real(8), Real(9)};
            Held result;
            push(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        },
        [&](bool) {
            const std::string after = Text(a);
            // Either nothing or all three values. A text such as 1,2,7 would mean that the push
            // went on after a refusal, or stopped halfway.
            EXPECT_TRUE(after == "[ 1,2 ]" || after == "[ 1,2,7,8,9 ]") << after;
            // An attempt may have succeeded, so the next one needs a new two-element array;
            // otherwise it would start from five elements and fit neither text.
            a = Numbers({1, 2});
        });
    EXPECT_TRUE(ran);
}

// An insert past the end and a 2-D write that grows the outer array make their room whole before the
// array changes: a refusal of any request, raised or not, leaves the array as it was.
TEST_F(ArrayBuiltins, AnInsertOrTwoDimensionalWriteRefusedLeavesTheArray) {
    struct Case {
        const char* name;
        std::vector<double> numbers; // the arguments after the array
        const char* after;
    };
    // All rows start from [ 1,[ 2 ] ]. Inserting at 5 pads positions 2 to 4 before 7 and 8.
    // Writing at [3][2] pads outer position 2 and makes a new row of three at 3. Writing at [0][1]
    // replaces the number 1 with a new row, and [1][3] lengthens the existing row from one element
    // to four.
    const Case cases[] = {{"array_insert", {5, 7, 8}, "[ 1,[ 2 ],0,0,0,7,8 ]"},
                          {"array_insert", {1, 7}, "[ 1,7,[ 2 ] ]"},
                          {"array_set_2D", {3, 2, 9}, "[ 1,[ 2 ],0,[ 0,0,9 ] ]"},
                          {"array_set_2D_pre", {0, 1, 9}, "[ [ 0,9 ],[ 2 ] ]"},
                          {"array_set_2D_post", {1, 3, 9}, "[ 1,[ 2,0,0,9 ] ]"}};
    const auto start = [] {
        Held a = Numbers({1});
        // The inner array's temporary holder ends with this statement, so the outer array must
        // keep the inner one alive by its own reference.
        EXPECT_TRUE(RValue_ArraySetValue(a.get(), Numbers({2}).get(), nullptr, 1));
        return a;
    };
    for (const Case& c : cases) {
        const BuiltinFunctionPtr function = BuiltinByName(c.name);
        Held a = start();
        const bool ran = heapcountdown::EachSingleRefusal(
            [&] {
                std::vector<RValue> args = {*a.get()};
                for (double number : c.numbers)
                    args.push_back(Real(number));
                Held result;
                function(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
            },
            [&](bool) {
                const std::string after = Text(a);
                // A row created or outer places added before a refusal would show here as a third
                // text.
                EXPECT_TRUE(after == "[ 1,[ 2 ] ]" || after == c.after) << c.name << ": " << after;
                a = start();
            });
        EXPECT_TRUE(ran) << c.name;
    }
}

TEST_F(ArrayBuiltins, ReadsAndQueries) {
    Held a = Numbers({4, 5});
    EXPECT_EQ(Call("array_get", {*a.get(), Real(1)}).get()->val, 5);
    // The pre form answers with the value just written, the post form with the one it replaced.
    // Both answer 6 here: the first wrote it, the second found it there before writing 7.
    EXPECT_EQ(Call("array_set_pre", {*a.get(), Real(0), Real(6)}).get()->val, 6);
    EXPECT_EQ(Call("array_set_post", {*a.get(), Real(0), Real(7)}).get()->val, 6);
    EXPECT_EQ(Text(a), "[ 7,5 ]");
    EXPECT_EQ(Call("array_pop", {*a.get()}).get()->val, 5);
    EXPECT_EQ(Text(a), "[ 7 ]");
    Held empty = Numbers({});
    // Taking from an empty array is no error: pop and first answer undefined.
    EXPECT_EQ(RValue_GetKind(Call("array_pop", {*empty.get()}).get()), RVK_UNDEFINED);
    EXPECT_EQ(RValue_GetKind(Call("array_first", {*empty.get()}).get()), RVK_UNDEFINED);
    EXPECT_EQ(Call("array_last", {*Numbers({1, 2}).get()}).get()->val, 2);
    EXPECT_EQ(Call("array_length", {*Numbers({1, 2}).get()}).get()->val, 2);
    // For a value that is no array, the two size queries differ: array_length answers undefined
    // and array_height_2d answers 0.
    EXPECT_EQ(RValue_GetKind(Call("array_length", {Real(3)}).get()), RVK_UNDEFINED);
    EXPECT_EQ(Call("array_height_2d", {Real(3)}).get()->val, 0);

    Held nested = Numbers({1});
    Held inner = Numbers({2, 3});
    EXPECT_TRUE(RValue_ArraySetValue(nested.get(), inner.get(), nullptr, 1));
    Held close = Numbers({1.000001});
    // The two outer arrays differ by 0.000001 in their first number and hold distinct inner arrays
    // with equal elements, so equality must allow a tolerance and compare nested arrays by
    // content, not by address.
    EXPECT_TRUE(RValue_ArraySetValue(close.get(), Numbers({2, 3}).get(), nullptr, 1));
    EXPECT_TRUE(Call("array_equals", {*nested.get(), *close.get()}).get()->val);
    EXPECT_FALSE(Call("array_equals", {*nested.get(), *Numbers({1}).get()}).get()->val);
    EXPECT_EQ(Call("array_length_2d", {*nested.get(), Real(1)}).get()->val, 2);
    EXPECT_EQ(Call("array_get_2D", {*nested.get(), Real(1), Real(0)}).get()->val, 2);
    // Element 0 is the number 1, so the first index already leads to something without a second
    // dimension. The next call gets as far as the inner row and reports that row's length, 2.
    EXPECT_EQ(ErrorOfCall("array_get_2D", {*nested.get(), Real(0), Real(0)}),
              "array_get_2D :: first referenced entry is not an array");
    EXPECT_EQ(ErrorOfCall("array_get_2D", {*nested.get(), Real(1), Real(5)}),
              "array_get_2d :: variable Index [5] out of range [2]");
    EXPECT_EQ(ErrorOfCall("array_equals", {*nested.get()}), "array_equals :: takes 2 arguments");

    // A reference read hands out the element's slot.
    Held reference = Call("array_get", {*nested.get(), Real(1), testvalues::Bool(1)});
    ASSERT_EQ(RValue_GetKind(reference.get()), RVK_PTR);
    EXPECT_EQ(static_cast<RValue*>(reference.get()->ptr)->arr, inner.get()->arr);
    // The slot holds the inner array, so reading index 1 through the pointer gives 3, just as if
    // the inner array had been passed.
    RValue pointer = testvalues::Ptr(reference.get()->ptr);
    EXPECT_EQ(Call("array_get", {pointer, Real(1)}).get()->val, 3) << "an indirect first argument";
}

TEST_F(ArrayBuiltins, TwoDimensionalWritesGrowAnEmptyArray) {
    Held a = Numbers({});
    // Writing at [2][1] of an empty array pads outer positions 0 and 1, creates a row at 2 and
    // pads that row's position 0.
    EXPECT_EQ(ErrorOfCall("array_set_2D", {*a.get(), Real(2), Real(1), Real(9)}), "");
    EXPECT_EQ(Text(a), "[ 0,0,[ 0,9 ] ]");
    EXPECT_EQ(Call("array_set_2D_pre", {*a.get(), Real(2), Real(0), Real(4)}).get()->val, 4);
    EXPECT_EQ(Call("array_set_2D_post", {*a.get(), Real(2), Real(0), Real(5)}).get()->val, 4);
    EXPECT_EQ(Text(a), "[ 0,0,[ 5,9 ] ]");
    EXPECT_EQ(ErrorOfCall("array_set_2D", {*a.get(), Real(0), Real(0)}), "array_set_2d :: takes 4 arguments");
    // The range in the message is the inner row's length, 2, not the outer length, which is 3 by
    // now.
    EXPECT_EQ(ErrorOfCall("array_set_2D", {*a.get(), Real(2), Real(-1), Real(0)}),
              "array_set_2d :: variable Index [-1] out of range [2]");
    EXPECT_EQ(ErrorOfCall("array_set_2D_post", {Real(0), Real(2), Real(1), Real(0)}),
              "array_set_2d_post :: argument 0 is not an array");
}

// Direct writes change the array object that every holder shares; the copy-on-write path gives a
// writer that does not own a shared array its own copy.
TEST_F(ArrayBuiltins, DirectWritesAreSeenThroughASecondHolder) {
    // These two serve as owners by their addresses alone; their values are not read.
    int ownerA = 0, ownerB = 0;
    Held first = Numbers({1, 2});
    first.get()->arr->owner = &ownerA;
    Held second;
    RValue_Copy(second.get(), first.get());
    ASSERT_EQ(first.get()->arr->refCount, 2);
    // Makes a different owner the current writer of an array that two holders share, which is the
    // situation in which a copy-on-write store must copy. The direct writes below have to ignore
    // it.
    g_ArrayOwnerToken = {&ownerB, g_pCurrentSelf, true};

    // The shared array goes from 1,2 to 9,2, then to 9,2,3, and the insert at 0 makes it 0,9,2,3.
    Call("array_set", {*first.get(), Real(0), Real(9)});
    Call("array_push", {*first.get(), Real(3)});
    Call("array_insert", {*first.get(), Real(0), Real(0)});
    EXPECT_EQ(Text(second), "[ 0,9,2,3 ]");
    EXPECT_EQ(second.get()->arr, first.get()->arr);

    RValue item = Real(5);
    // The same conditions through the copy-on-write path: first moves to a copy of its own and
    // gets the 5 there, while second keeps the old object.
    EXPECT_TRUE(RValue_ArraySetValue(first.get(), &item, nullptr, 0));
    EXPECT_NE(second.get()->arr, first.get()->arr) << "a script write by another owner copies";
    EXPECT_EQ(Text(first), "[ 5,9,2,3 ]");
    EXPECT_EQ(Text(second), "[ 0,9,2,3 ]");

    Call("@@array_set_owner@@", {Real(77)});
    EXPECT_EQ(Array_CurrentOwner(), reinterpret_cast<const void*>(77));
    // The token is global and would otherwise still hold a made-up owner when later tests write to
    // arrays.
    g_ArrayOwnerToken = {};
}

TEST_F(ArrayBuiltins, ImmutableArraysAreRefused) {
    Held a = Numbers({1, 2});
    a.get()->arr->arrayFlags |= REFARRAY_IMMUTABLE;
    // All names get the same arguments, though a 0 is no callback for array_filter_ext. The
    // expected message therefore also fixes the order of checks: immutability is reported before
    // the remaining arguments are looked at.
    for (const char* name : {"array_push", "array_pop", "array_insert", "array_delete", "array_resize",
                             "array_sort", "array_reverse_ext", "array_filter_ext"})
        EXPECT_EQ(ErrorOfCall(name, {*a.get(), Real(0), Real(0)}),
                  std::string(name) + " :: argument 0 cannot be an immutable array");
    // The single-element write reports the refusal with a text of its own, without the builtin's
    // name.
    EXPECT_EQ(ErrorOfCall("array_set", {*a.get(), Real(0), Real(0)}), "Unable to write to immutable array");
    EXPECT_EQ(ErrorOfCall("array_copy", {*a.get(), Real(0), *a.get(), Real(0), Real(1)}),
              "array_copy :: argument 0 cannot be an immutable array");
    EXPECT_EQ(Text(a), "[ 1,2 ]");
    EXPECT_EQ(Text(Call("array_reverse", {*a.get()})), "[ 2,1 ]") << "reading forms take it";
}

} // namespace

namespace {

// Pointer values the engine did not hand out as element references are no arrays; a reference
// reaches its element again after the array's block moved, and nothing once the element is gone.
TEST_F(ArrayBuiltins, OnlyHandedOutReferencesAreFollowed) {
    Held a = Numbers({1, 2});
    // 1234 is no readable address, so following it instead of rejecting it would crash the test.
    EXPECT_EQ(ErrorOfCall("array_get", {testvalues::Ptr(reinterpret_cast<void*>(1234)), Real(0)}),
              "array_get :: argument 0 is not an array 3(00000003)");
    // A pointer to the array object itself is real memory but was not handed out as an element
    // reference, so it is refused like the number above.
    EXPECT_EQ(ErrorOfCall("array_set", {testvalues::Ptr(a.get()->arr), Real(0), Real(5)}),
              "array_set :: argument 0 is not an array");

    Held reference = Call("array_get", {*a.get(), Real(0), testvalues::Bool(1)});
    ASSERT_EQ(RValue_GetKind(reference.get()), RVK_PTR);
    // Growing from 2 to 4096 elements is meant to move the block, so a reference that merely kept
    // the old slot address would write into released memory.
    Call("array_resize", {*a.get(), Real(4096)});
    // The write goes through the reference into element 0, which was the number 1 and becomes an
    // array holding 5.
    EXPECT_EQ(ErrorOfCall("array_set", {*reference.get(), Real(0), Real(5)}), "");
    EXPECT_EQ(Text(Call("array_get", {*a.get(), Real(0)})), "[ 5 ]");
    // Removes the referenced element. The reference must now lead nowhere, even if its old memory
    // still exists.
    Call("array_resize", {*a.get(), Real(0)});
    EXPECT_EQ(ErrorOfCall("array_set", {*reference.get(), Real(0), Real(6)}),
              "array_set :: argument 0 is not an array");
}

// Arrays that hold themselves, and deep nesting, compare without running out of stack.
TEST_F(ArrayBuiltins, EqualityOfSelfHoldingAndDeepArrays) {
    Held a = Numbers({0});
    Held b = Numbers({0});
    EXPECT_TRUE(RValue_ArraySetValue(a.get(), a.get(), nullptr, 0));
    EXPECT_TRUE(RValue_ArraySetValue(b.get(), b.get(), nullptr, 0));
    EXPECT_TRUE(Call("array_equals", {*a.get(), *a.get()}).get()->val);
    // Comparing element 0 of both leads back to the same pair of arrays. A pair already being
    // compared has to count as equal, or the walk would not end.
    EXPECT_TRUE(Call("array_equals", {*a.get(), *b.get()}).get()->val);
    // Gives b a second element, so the lengths 1 and 2 decide the answer in spite of the cycle.
    EXPECT_TRUE(RValue_ArraySetValue(b.get(), Numbers({0}).get(), nullptr, 1));
    EXPECT_FALSE(Call("array_equals", {*a.get(), *b.get()}).get()->val);

    Held deep = Numbers({1});
    Held other = Numbers({1});
    // Wraps both chains in 100000 levels. A comparison that called itself for each level would use
    // as many stack frames, so the pending pairs need to be kept elsewhere.
    for (int i = 0; i < 100000; ++i) {
        Held outer = Numbers({});
        EXPECT_TRUE(RValue_ArraySetValue(outer.get(), deep.get(), nullptr, 0));
        deep = std::move(outer);
        Held otherOuter = Numbers({});
        EXPECT_TRUE(RValue_ArraySetValue(otherOuter.get(), other.get(), nullptr, 0));
        other = std::move(otherOuter);
    }
    EXPECT_TRUE(Call("array_equals", {*deep.get(), *other.get()}).get()->val);

    // Each level holds the one below twice: 2^depth paths through few arrays, compared once per pair.
    const auto doubled = [](double leaf, int depth) {
        Held chain = Numbers({leaf});
        for (int i = 0; i < depth; ++i) {
            Held outer = Numbers({});
            // Index 1 comes first, which gives the outer array both places at once; then index 0
            // gets the same inner array.
            EXPECT_TRUE(RValue_ArraySetValue(outer.get(), chain.get(), nullptr, 1));
            EXPECT_TRUE(RValue_ArraySetValue(outer.get(), chain.get(), nullptr, 0));
            chain = std::move(outer);
        }
        return chain;
    };
    // 2^26 is 67108864 paths to the leaf, but a chain has just 27 arrays, so the comparison is
    // quick if finished pairs are remembered and hopeless if they are not.
    constexpr int kDoublings = 26;
    Held doubledA = doubled(0, kDoublings);
    Held doubledB = doubled(0, kDoublings);
    EXPECT_TRUE(Call("array_equals", {*doubledA.get(), *doubledA.get()}).get()->val);
    EXPECT_TRUE(Call("array_equals", {*doubledA.get(), *doubledB.get()}).get()->val);
    // The same left-hand chain met against an equal and then a differing one, whose leaf differs.
    Held halves = Numbers({});
    // halves holds a chain with leaf 1 at index 1 and one with leaf 0 at index 0, while both
    // places of doubledA hold the same chain. The pair at index 0 is equal and the one at index 1
    // is not, so a result remembered for one side alone would give a wrong true. The swapped call
    // tests the other side.
    EXPECT_TRUE(RValue_ArraySetValue(halves.get(), doubled(1, kDoublings - 1).get(), nullptr, 1));
    EXPECT_TRUE(RValue_ArraySetValue(halves.get(), doubled(0, kDoublings - 1).get(), nullptr, 0));
    EXPECT_FALSE(Call("array_equals", {*doubledA.get(), *halves.get()}).get()->val);
    EXPECT_FALSE(Call("array_equals", {*halves.get(), *doubledA.get()}).get()->val);
}

// A concatenation whose length would not fit is refused before anything is written.
TEST_F(ArrayBuiltins, ConcatenationTooLongIsRefused) {
    Held big = Numbers({});
    big.get()->arr->length = 1 << 30; // claimed only: the total is refused before any element is read
    // Three times 1073741824 is 3221225472, more than a 32-bit length can hold; the sum must be
    // formed in a wider type for the message to show it.
    EXPECT_EQ(ErrorOfCall("array_concat", {*big.get(), *big.get(), *big.get()}),
              "array_concat :: a result of 3221225472 elements is too long");
    // The claimed length must go before the holder releases the array, as the release would
    // otherwise walk elements that don't exist.
    big.get()->arr->length = 0;
}

} // namespace
