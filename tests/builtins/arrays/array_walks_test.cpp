// Ranges, callbacks, reordering, set operations and sorting over arrays.
#include "builtins/builtin_fixture.h"

#include "base/numbers/random.h"
#include "runtime/values/script_call.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"

#include <algorithm>

using namespace libtest;
using testvalues::Real;

namespace {

class ArrayWalks : public ::testing::Test {
  protected:
    void SetUp() override { RegisterLibrary(); }
    static void Answer(RValue* result, double x) { RValue_SetReal(result, x); }
};

TEST_F(ArrayWalks, RangesVisitTheirPositions) {
    // The range holds the optional offset and length arguments; a visit is recorded as the element
    // and its index.
    struct Case {
        std::vector<double> range;
        std::vector<std::string> visits;
    };
    // A negative offset counts from the end, so -2 starts at index 3 of five. A negative length
    // walks downwards: -1, -2 visits 4 and then 3. Offsets of 9 and 100 are held at the last
    // index, a walk down from 0 ends after one visit, and a length of 0 visits nothing.
    const Case cases[] = {
        {{}, {"10,0", "20,1", "30,2", "40,3", "50,4"}},
        {{2}, {"30,2", "40,3", "50,4"}},
        {{-2}, {"40,3", "50,4"}},
        {{1, 2}, {"20,1", "30,2"}},
        {{-1, -2}, {"50,4", "40,3"}},
        {{-1, -5}, {"50,4", "40,3", "30,2", "20,1", "10,0"}},
        {{9}, {"50,4"}},
        {{100}, {"50,4"}},
        {{0, -3}, {"10,0"}},
        {{0, 0}, {}},
    };
    Held a = Numbers({10, 20, 30, 40, 50});
    for (const Case& c : cases) {
        Recorder f;
        std::vector<RValue> args{*a.get(), f.Value()};
        for (double n : c.range)
            args.push_back(Real(n));
        // The recorder is made without an answer of its own, so no element matches: the search
        // covers its whole range and gives -1.
        EXPECT_EQ(Call("array_find_index", args).get()->val, -1);
        EXPECT_EQ(f.calls, c.visits) << testing::PrintToString(c.range);
    }
    Recorder f;
    Call("array_foreach", {*Numbers({}).get(), f.Value(), Real(0), Real(5)});
    EXPECT_TRUE(f.calls.empty()) << "an empty array visits nothing";
    // The search starts at index 3 and answers with the position in the whole array, not in the
    // range. From offset 1 the 10 at index 0 is out of reach.
    EXPECT_EQ(Call("array_get_index", {*a.get(), Real(40), Real(-2)}).get()->val, 3);
    EXPECT_EQ(Call("array_get_index", {*a.get(), Real(10), Real(1)}).get()->val, -1);
    EXPECT_TRUE(Call("array_contains", {*a.get(), Real(30.000001)}).get()->val);
    // With the flag set, {1,1} passes against {1,2} although it holds no 2, while {1,3} fails. A
    // change that looked up each value of the second array in the first would turn this answer
    // around.
    EXPECT_TRUE(
        Call("array_contains_ext", {*Numbers({1, 1}).get(), *Numbers({1, 2}).get(), testvalues::Bool(1)})
            .get()
            ->val);
    EXPECT_FALSE(
        Call("array_contains_ext", {*Numbers({1, 3}).get(), *Numbers({1, 2}).get(), testvalues::Bool(1)})
            .get()
            ->val);
    EXPECT_TRUE(Call("array_contains_ext", {*a.get(), *Numbers({}).get()}).get()->val);
}

TEST_F(ArrayWalks, CallbackResults) {
    Recorder even([](RValue* result, int32_t, RValue* args) {
        RValue_SetBool(result, static_cast<int>(args[0].val) % 2 == 0);
    });
    Held a = Numbers({1, 2, 3, 4});
    EXPECT_EQ(Text(Call("array_filter", {*a.get(), even.Value()})), "[ 2,4 ]");
    EXPECT_EQ(Call("array_filter_ext", {*a.get(), even.Value()}).get()->val, 2);
    // The matches are packed at the front and their number is returned, but the length stays: 2
    // and 4 overwrite positions 0 and 1, and the old 3 and 4 remain behind them.
    EXPECT_EQ(Text(a), "[ 2,4,3,4 ]");
    EXPECT_FALSE(Call("array_all", {*a.get(), even.Value()}).get()->val);
    EXPECT_TRUE(Call("array_any", {*a.get(), even.Value(), Real(2)}).get()->val);
    // The array is now 2,4,3,4. The copy stops at the 3, so the last 4 is left out although it is
    // even.
    EXPECT_EQ(Text(Call("array_copy_while", {*a.get(), even.Value()})), "[ 2,4 ]");

    Recorder twice([](RValue* result, int32_t, RValue* args) { RValue_SetReal(result, args[0].val * 2); });
    Held b = Numbers({1, 2, 3});
    // Starts at the last element and walks down two, so the new array holds the results in order
    // of visit: 6 for the 3, then 4 for the 2.
    EXPECT_EQ(Text(Call("array_map", {*b.get(), twice.Value(), Real(-1), Real(-2)})), "[ 6,4 ]");
    EXPECT_EQ(Call("array_map_ext", {*b.get(), twice.Value(), Real(1)}).get()->val, 2);
    EXPECT_EQ(Text(b), "[ 1,4,6 ]");

    Recorder add(
        [](RValue* result, int32_t, RValue* args) { RValue_SetReal(result, args[0].val + args[1].val); });
    EXPECT_EQ(Call("array_reduce", {*Numbers({1, 2, 3}).get(), add.Value()}).get()->val, 6);
    // Without an initial value the first element is the running result and the calls start at
    // index 1: 1 and 2 give 3, then 3 and 3 give 6.
    EXPECT_EQ(add.calls, (std::vector<std::string>{"1,2,1", "3,3,2"}));
    add.calls.clear();
    // An initial value is returned as it is for an empty array, and a single element without one
    // is its own result; neither runs the callback. With neither of them there is nothing to
    // return, hence the error.
    EXPECT_EQ(Call("array_reduce", {*Numbers({}).get(), add.Value(), Real(7)}).get()->val, 7);
    EXPECT_EQ(Call("array_reduce", {*Numbers({5}).get(), add.Value()}).get()->val, 5);
    EXPECT_TRUE(add.calls.empty());
    EXPECT_EQ(ErrorOfCall("array_reduce", {*Numbers({}).get(), add.Value()}),
              "array_reduce :: called with both empty array and no initial value");
    EXPECT_EQ(ErrorOfCall("array_map", {*b.get(), Real(-7)}),
              "array_map :: argument 1 is neither a method or a function");
}

// A callback that shrinks or grows the walked array: the positions fixed at the start are checked
// before every read and write, so nothing outside the array is touched.
TEST_F(ArrayWalks, CallbacksThatResizeTheWalkedArray) {
    Held a = Numbers({1, 2, 3, 4, 5, 6});
    Recorder shrink([&](RValue* result, int32_t, RValue*) {
        Call("array_resize", {*a.get(), Real(a.get()->arr->length - 2)});
        RValue_SetBool(result, true);
    });
    // The first call cuts the length to 4 and the second to 2, so positions 2 to 5 are gone and
    // get no call. The returned count is still the 6 fixed at the start, and the two true answers
    // read as 1.
    EXPECT_EQ(Call("array_map_ext", {*a.get(), shrink.Value()}).get()->val, 6);
    EXPECT_EQ(shrink.calls, (std::vector<std::string>{"1,0", "2,1"}));
    EXPECT_EQ(Text(a), "[ 1,1 ]");

    for (const char* name : {"array_filter_ext", "array_foreach", "array_map", "array_filter", "array_all"}) {
        Held b = Numbers({1, 2, 3, 4});
        Recorder cut([&](RValue* result, int32_t, RValue*) {
            Call("array_resize", {*b.get(), Real(1)});
            RValue_SetBool(result, true);
        });
        Call(name, {*b.get(), cut.Value(), Real(-1), Real(-4)});
        // Walking down from index 3, the first call leaves one element. Positions 2 and 1 are
        // passed over, but the walk goes on to 0, which still exists: a missing position doesn't
        // end it.
        EXPECT_EQ(cut.calls, (std::vector<std::string>{"4,3", "1,0"})) << name;
    }

    Held c = Numbers({1, 2});
    Recorder grow([&](RValue* result, int32_t, RValue*) {
        Call("array_push", {*c.get(), Real(9)});
        RValue_SetReal(result, 0);
    });
    Call("array_map_ext", {*c.get(), grow.Value()});
    EXPECT_EQ(grow.calls.size(), 2u) << "the count is fixed before the first visit";
    EXPECT_EQ(Text(c), "[ 0,0,9,9 ]");
}

// A script exception that unwinds out of a call (inside a try of the calling script) ends the walk:
// no further call runs, and a sort writes nothing back.
TEST_F(ArrayWalks, AnUnwindingExceptionEndsTheWalk) {
    // Sets the unwinding flag without giving an answer, as a script exception would on its way
    // out.
    Recorder throws([](RValue*, int32_t, RValue*) { g_JSUnwinding = true; });
    Held a = Numbers({3, 1, 2});
    Held text = Held::Text("abc");
    const std::vector<std::pair<const char*, std::vector<RValue>>> calls = {
        {"array_foreach", {*a.get(), throws.Value()}},   {"array_map_ext", {*a.get(), throws.Value()}},
        {"array_reduce", {*a.get(), throws.Value()}},    {"array_sort", {*a.get(), throws.Value()}},
        {"array_create_ext", {Real(3), throws.Value()}}, {"string_foreach", {*text.get(), throws.Value()}},
    };
    // Clears the global flag when the block ends, also if the call itself throws; left set, it
    // would stop the next row's walk or later tests.
    struct Reset {
        ~Reset() { g_JSUnwinding = false; }
    };
    for (const auto& [name, args] : calls) {
        throws.calls.clear();
        {
            Reset reset;
            Call(name, args);
        }
        EXPECT_EQ(throws.calls.size(), 1u) << name;
    }
    // array_map_ext must not store the answer of the call that threw, and the sort must drop its
    // partial order.
    EXPECT_EQ(Text(a), "[ 3,1,2 ]");
}

TEST_F(ArrayWalks, ReversingShufflingAndDuplicates) {
    Held a = Numbers({1, 2, 3, 4, 5});
    // The range takes the last three elements walking down, as 5,4,3, and reversing that gives
    // 3,4,5.
    EXPECT_EQ(Text(Call("array_reverse", {*a.get(), Real(-1), Real(-3)})), "[ 3,4,5 ]");
    EXPECT_EQ(Text(Call("array_reverse", {*a.get()})), "[ 5,4,3,2,1 ]");
    EXPECT_EQ(Call("array_reverse_ext", {*a.get(), Real(1), Real(3)}).get()->val, 3);
    EXPECT_EQ(Text(a), "[ 1,4,3,2,5 ]");

    Held u = Numbers({1, 1, 2, 2});
    EXPECT_EQ(Text(Call("array_unique", {*u.get()})), "[ 1,2 ]");
    EXPECT_EQ(Call("array_unique_ext", {*u.get()}).get()->val, 2);
    // As with the in-place filter, the unique values 1 and 2 are packed at the front, 2 is
    // returned, and the tail keeps its old values.
    EXPECT_EQ(Text(u), "[ 1,2,2,2 ]");
    // All three are within the tolerance, but 0.999999 truncates to 0 and stays, while 1.000001
    // truncates to 1 and is dropped. The kept value prints as 1.00.
    EXPECT_EQ(Text(Call("array_unique", {*Numbers({1, 1.000001, 0.999999}).get()})), "[ 1,1.00 ]")
        << "the same only when the truncations agree too";

    Held s = Numbers({1, 2, 3, 4});
    Random_SetSeed(5);
    Held one = Call("array_shuffle", {*s.get(), Real(1), Real(2)});
    // Seeding again with the same number makes the second shuffle repeat the first, whichever of
    // the two orders that is.
    Random_SetSeed(5);
    Held two = Call("array_shuffle", {*s.get(), Real(1), Real(2)});
    EXPECT_TRUE(Text(one) == "[ 2,3 ]" || Text(one) == "[ 3,2 ]") << Text(one);
    EXPECT_EQ(Text(one), Text(two));
    EXPECT_EQ(Text(s), "[ 1,2,3,4 ]");
    Call("array_shuffle_ext", {*s.get(), Real(-1), Real(-2)});
    EXPECT_TRUE(Text(s) == "[ 1,2,3,4 ]" || Text(s) == "[ 1,2,4,3 ]") << Text(s);
}

// New arrays filled from their last element, each request refused once and answered with null: the
// answer holds every element, or none; never a shorter array, nor one read past its length.
TEST_F(ArrayWalks, NewArraysRefusedTheirLengthAreWholeOrEmpty) {
    // The elements are compared after sorting, since a shuffle may answer in any order.
    struct Case {
        const char* name;
        std::vector<std::vector<double>> arrays;
        std::vector<double> elements; // sorted
    };
    const Case cases[] = {
        {"array_shuffle", {{4, 1, 3, 2, 5}}, {1, 2, 3, 4, 5}},
        {"array_reverse", {{4, 1, 3, 2, 5}}, {1, 2, 3, 4, 5}},
        {"array_unique", {{4, 1, 4, 2, 1}}, {1, 2, 4}},
        {"array_union", {{4, 1}, {1, 2}}, {1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Held> arrays;
        std::vector<RValue> args;
        for (const auto& numbers : c.arrays) {
            arrays.push_back(Numbers(numbers));
            args.push_back(*arrays.back().get());
        }
        const BuiltinFunctionPtr function = BuiltinByName(c.name);
        Held result;
        const bool finished = heapcountdown::EachSingleRefusal(
            [&] {
                // Drops the previous attempt's answer, so that a refused attempt can't be judged
                // by a leftover array.
                result = Held();
                function(result.get(), nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
            },
            [&](bool) {
                if (RValue_GetKind(result.get()) != RVK_ARRAY) return;
                const RefDynamicArrayOfRValue* answer = result.get()->arr;
                // No array or an empty one is the allowed answer after a refusal. Anything longer
                // has to hold all the expected elements.
                if (answer->length == 0) return;
                std::vector<double> elements;
                for (int32_t i = 0; i < answer->length; ++i)
                    elements.push_back(answer->items[i].val);
                std::sort(elements.begin(), elements.end());
                EXPECT_EQ(elements, c.elements);
            });
        EXPECT_TRUE(finished);
    }
}

TEST_F(ArrayWalks, UnionAndIntersection) {
    EXPECT_EQ(
        Text(Call("array_union", {*Numbers({1, 2}).get(), *Numbers({2, 3}).get(), *Numbers({3, 4}).get()})),
        "[ 1,2,3,4 ]");
    // The result follows the first array's order and lists the doubled 2 once; the third array's
    // order 3,2 has no influence.
    EXPECT_EQ(Text(Call("array_intersection",
                        {*Numbers({1, 2, 2, 3}).get(), *Numbers({2, 3, 4}).get(), *Numbers({3, 2}).get()})),
              "[ 2,3 ]");
    // The 2 occurs twice in the second array and not at all in the third. Counting occurrences
    // over both would reach two and wrongly accept it, so each array has to be checked for itself.
    EXPECT_EQ(Text(Call("array_intersection",
                        {*Numbers({1, 2}).get(), *Numbers({2, 2}).get(), *Numbers({1}).get()})),
              "[  ]");
    EXPECT_EQ(ErrorOfCall("array_union", {*Numbers({1}).get()}),
              "array_union :: needs at least 2 arguments to operate on");
    EXPECT_EQ(ErrorOfCall("array_intersection", {*Numbers({1}).get(), Real(2)}),
              "array_intersection :: argument 1 is not an array");
}

TEST_F(ArrayWalks, Sorting) {
    Held a = Numbers({3, 1, 2});
    Held shared;
    RValue_Copy(shared.get(), a.get());
    Call("array_sort", {*a.get(), testvalues::Bool(1)});
    EXPECT_EQ(Text(shared), "[ 1,2,3 ]") << "sorted in place, whoever shares it";
    Call("array_sort", {*a.get(), testvalues::Bool(0)});
    EXPECT_EQ(Text(a), "[ 3,2,1 ]");

    // A positive answer puts the first argument after the second, so subtracting the first from
    // the second sorts downwards.
    Recorder descending(
        [](RValue* result, int32_t, RValue* args) { RValue_SetReal(result, args[1].val - args[0].val); });
    Held b = Numbers({3, 1, 2, 5, 4});
    Call("array_sort", {*b.get(), descending.Value()});
    EXPECT_EQ(Text(b), "[ 5,4,3,2,1 ]");

    Recorder open([](RValue* result, int32_t, RValue*) { RValue_SetReal(result, 0.5); });
    Held c = Numbers({2, 9, 1, 7});
    Call("array_sort", {*c.get(), open.Value()});
    // Elements whose order is open must keep their places, so the sort has to be stable.
    EXPECT_EQ(Text(c), "[ 2,9,1,7 ]") << "0.5 truncates to 0: every pair's order is open";

    // A comparison that sorts another array with itself, and shrinks the array being sorted.
    Held inner = Numbers({6, 5, 4});
    Held d = Numbers({4, 3, 2, 1});
    int depth = 0;
    // Declared before the recorder so that the comparison can pass itself to the inner sort; it
    // gets its value once the recorder exists.
    RValue function{};
    Recorder reentrant([&](RValue* result, int32_t, RValue* args) {
        // The inner sort uses this same comparison, and the depth keeps those calls from starting
        // yet another sort.
        if (depth == 0) {
            ++depth;
            Call("array_sort", {*inner.get(), function});
            Call("array_resize", {*d.get(), Real(1)});
            --depth;
        }
        RValue_SetReal(result, args[0].val - args[1].val);
    });
    function = reentrant.Value();
    Call("array_sort", {*d.get(), function});
    EXPECT_EQ(Text(inner), "[ 4,5,6 ]");
    // All four values were sorted, but the array has one place left when they are written back. It
    // holds 1, the smallest, not the 4 it held before, and the other three must not be written
    // past its end.
    EXPECT_EQ(Text(d), "[ 1 ]");
}

} // namespace
