#include "runtime/semantics/value_text.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/memory/memory_manager.h"
#include "runtime/values/ref_array.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

using namespace testvalues;

namespace {

// An array over a fixed element block, enough for printing.
struct FixedArray {
    RefDynamicArrayOfRValue array;
    RValue elements[4];
    explicit FixedArray(std::initializer_list<RValue> items) {
        int n = 0;
        for (const RValue& item : items)
            elements[n++] = item;
        array.items = elements;
        array.length = n;
    }
    // The elements are not the array's own block.
    ~FixedArray() {
        array.items = nullptr;
        array.length = 0;
    }
    RValue Value() {
        RValue value = Make(RVK_ARRAY);
        value.arr = &array;
        return value;
    }
};

} // namespace

TEST(ValueText, ScalarsByKind) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    Held word = Held::Text("hi");
    int dummy = 0;
    char pointerText[32];
    std::snprintf(pointerText, sizeof pointerText, "%p", static_cast<void*>(&dummy));
    const struct {
        RValue value;
        std::string text;
    } cases[] = {
        {Real(3.0), "3"},
        {Real(3.5), "3.50"},
        {Real(-0.0), "0"},
        {Real(-kInf), "-inf"},
        {Real(kInf), "inf"},
        {Real(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {Real(1e15), "1000000000000000"},
        {*word, "hi"},
        {Make(RVK_STRING), ""},
        {Ptr(nullptr), "null"},
        {Ptr(&dummy), pointerText},
        {Make(RVK_UNDEFINED), "undefined"},
        {Make(RVK_OBJECT), "null"},
        {Int32(-7), "-7"},
        {Int64(int64_t{1} << 40), "1099511627776"},
        {Ref(12), "ref 12"},
        {Bool(std::numeric_limits<double>::quiet_NaN()), "1"},
        {Bool(0), "0"},
        {Make(RVK_NULL), ""},
        {Make(RVK_VEC3), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextOf(c.value), c.text) << c.text;
    EXPECT_EQ(ErrorOf([] { TextOf(Make(RVK_UNSET)); }), "STRING argument is unset");
}

TEST(ValueText, NestedArraysQuoteStringsAndStopAtRecursion) {
    Held a = Held::Text("a");
    FixedArray inner({Real(2), *a});
    FixedArray outer({Real(1), inner.Value(), Make(RVK_STRING)});
    EXPECT_EQ(TextOf(outer.Value()), "[ 1,[ 2,\"a\" ], ]");
    FixedArray empty({});
    EXPECT_EQ(TextOf(empty.Value()), "[  ]");

    FixedArray self({Real(1), Real(0)});
    self.elements[1] = self.Value();
    EXPECT_EQ(TextOf(self.Value()), "[ 1,\"Warning: recursive array found\" ]");
    // The same array twice side by side is not recursion.
    FixedArray twice({inner.Value(), inner.Value()});
    EXPECT_EQ(TextOf(twice.Value()), "[ [ 2,\"a\" ],[ 2,\"a\" ] ]");
    RValue nullArray = Make(RVK_ARRAY);
    EXPECT_EQ(TextOf(nullArray), "\"Warning: recursive array found\"");
}

TEST(ValueText, AnErrorInsideAnArrayLeavesTheGuardClean) {
    Held a = Held::Text("a");
    FixedArray bad({*a, Make(RVK_UNSET)});
    EXPECT_EQ(ErrorOf([&] { TextOf(bad.Value()); }), "STRING argument is unset");
    // Were the nesting level left raised, this top-level string would come out quoted; were the
    // array left marked as being printed, it would print as recursion.
    EXPECT_EQ(TextOf(*a), "a");
    bad.elements[1] = Real(2);
    EXPECT_EQ(TextOf(bad.Value()), "[ \"a\",2 ]");
}

TEST(ValueText, BufferGrowsFromEmpty) {
    std::string expected;
    FixedArray many({Real(123456789), Real(123456789), Real(123456789), Real(123456789)});
    size_t cursor = 0, capacity = 4;
    char* buffer = static_cast<char*>(MemoryManager_Alloc(4, __FILE__, __LINE__, true));
    for (int i = 0; i < 50; ++i) {
        RValue value = many.Value();
        RValue_ToString(&cursor, &buffer, &capacity, &value);
        expected += "[ 123456789,123456789,123456789,123456789 ]";
    }
    EXPECT_EQ(std::string(buffer, cursor), expected);
    EXPECT_EQ(buffer[cursor], '\0');
    EXPECT_GT(capacity, cursor);
    MemoryManager_Free(buffer);
}

// A growth refused without raising, the later ones served: the text is whole or dropped, never a text
// with a piece left out.
TEST(ValueText, ARefusedGrowthDropsTheWholeText) {
    FixedArray items({Real(1), Real(22), Real(333), Real(4444)});
    const std::string whole = "[ 1,22,333,4444 ]";
    const bool ran = heapcountdown::EachSingleRefusal(
        [&] {
            size_t cursor = 0, capacity = 0;
            char* buffer = nullptr;
            RValue value = items.Value();
            RValue_ToString(&cursor, &buffer, &capacity, &value);
            if (buffer != nullptr) {
                // Compared in place: a string made here would ask the refusing heap itself.
                ASSERT_EQ(cursor, whole.size());
                EXPECT_EQ(std::memcmp(buffer, whole.data(), cursor), 0);
            } else {
                EXPECT_EQ(cursor, 0u);
            }
            MemoryManager_Free(buffer);
        },
        [](bool threw) { EXPECT_FALSE(threw); });
    EXPECT_TRUE(ran);
}

// A refusal raised at any request of a deep print, the guard's note of a container among them, leaves
// no level of printing counted: a scope whose constructor raised restores the depth it took.
TEST(ValueText, ARaisedRefusalLeavesNoLevelOfPrintingCounted) {
    // Deeper than the guard's set of containers being printed has room for, so that it grows.
    constexpr int kLevels = 200;
    std::vector<std::unique_ptr<FixedArray>> levels;
    levels.push_back(std::make_unique<FixedArray>(std::initializer_list<RValue>{Real(1)}));
    for (int i = 1; i < kLevels; ++i)
        levels.push_back(std::make_unique<FixedArray>(std::initializer_list<RValue>{levels.back()->Value()}));
    int raised = 0;
    const bool ran = heapcountdown::EachRefusalUncounted(
        [&] {
            const RValue value = levels.back()->Value();
            (void)RValue_ToStdString(&value); // only the printing's count of levels is looked at
        },
        [&](bool threw) {
            raised += threw;
            EXPECT_EQ(TextForm_Depth(), 0);
        },
        heapcountdown::Answer::ScriptError);
    EXPECT_TRUE(ran);
    EXPECT_GT(raised, 0);
}
