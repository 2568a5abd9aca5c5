#include "base/numbers/hash_murmur3.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

bool GetSevenPlusIndex(QXObjectBase*, int32_t index, RValue* out) {
    out->kind = RVK_NUMBER;
    out->val = 7 + (index == ARRAY_INDEX_NONE ? 0 : index);
    return true;
}

class BuiltinVariableRegistry : public ::testing::Test {
  protected:
    void SetUp() override { Variable_BuiltIn_Init(); }
    void TearDown() override { Variable_BuiltIn_Free(); }
};

TEST_F(BuiltinVariableRegistry, ANameThatOnlySharesTheHashIsNotABuiltin) {
    // Two names whose 31-bit hashes are equal: a game variable named like the second must not bind
    // to the built-in named like the first.
    const char* registered = "var47053";
    const char* lookalike = "var66952";
    ASSERT_EQ(Hash_Murmur3(registered, std::strlen(registered), 0) & 0x7FFFFFFF,
              Hash_Murmur3(lookalike, std::strlen(lookalike), 0) & 0x7FFFFFFF);
    ASSERT_TRUE(Variable_BuiltIn_Add(registered, GetSevenPlusIndex, nullptr));
    EXPECT_EQ(Variable_BuiltIn_Find(registered), 0);
    EXPECT_EQ(Variable_BuiltIn_Find(lookalike), -1);
}

TEST_F(BuiltinVariableRegistry, GetBuiltInRunsTheGetterOnlyForRegisteredIds) {
    ASSERT_TRUE(Variable_BuiltIn_Add("mouse_x", GetSevenPlusIndex, nullptr));
    RValue out{};
    out.kind = RVK_STRING;
    ASSERT_TRUE(Variable_GetBuiltIn(nullptr, 0, 2, &out));
    EXPECT_EQ(out.kind, RVK_NUMBER);
    EXPECT_EQ(out.val, 9);
    for (int32_t bad : {-1, 1, 9999, 10000, 100000}) {
        out.kind = RVK_NUMBER;
        EXPECT_FALSE(Variable_GetBuiltIn(nullptr, bad, ARRAY_INDEX_NONE, &out)) << bad;
        EXPECT_EQ(out.kind, RVK_UNSET) << bad;
    }
}

TEST_F(BuiltinVariableRegistry, InitStartsOverWithAnEmptyRegistry) {
    ASSERT_TRUE(Variable_BuiltIn_Add("x", GetSevenPlusIndex, nullptr));
    g_InstanceBuiltinCount = 1;
    Variable_BuiltIn_Init();
    EXPECT_EQ(g_BuiltinVariableCount, 0);
    EXPECT_EQ(g_InstanceBuiltinCount, 0);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), -1);
    ASSERT_TRUE(Variable_BuiltIn_Add("y", GetSevenPlusIndex, nullptr));
    EXPECT_EQ(Variable_BuiltIn_Find("y"), 0);
}

} // namespace

// Memory refused with a null answer, for the name map, a name's copy or the map's growth, fails the
// registration (std::bad_alloc) instead of leaving the variable out for the load to miss later; what was
// registered before stays found.
TEST_F(BuiltinVariableRegistry, ARegistrationRefusedMemoryFailsRatherThanLeavingTheVariableOut) {
    const auto registerAll = [] {
        Variable_BuiltIn_Init();
        for (int32_t i = 0; i < 100; ++i)
            Variable_BuiltIn_Add(("v" + std::to_string(i)).c_str(), GetSevenPlusIndex, nullptr);
    };
    Variable_BuiltIn_Free(); // the walk counts the blocks from an empty registry on
    heapcountdown::EachRefusal(registerAll, [](const heapcountdown::Run& run) {
        if (run.ending == heapcountdown::Ending::Completed) {
            EXPECT_EQ(g_BuiltinVariableCount, 100);
        }
        for (int32_t i = 0; i < g_BuiltinVariableCount; ++i)
            EXPECT_EQ(Variable_BuiltIn_Find(("v" + std::to_string(i)).c_str()), i);
        Variable_BuiltIn_Free();
    });
}
