#include "base/numbers/hash_murmur3.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <gtest/gtest.h>

#include <cstring>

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
