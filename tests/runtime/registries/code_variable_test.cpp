#include "runtime/registries/code_variable.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/memory/asan_poison.h"
#include "base/memory/memory_manager.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/variable_name_map.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/compiled_code.h"
#include "support/heap_countdown.h"

namespace {

bool NoGetter(QXObjectBase*, int32_t, RValue*) {
    return false;
}

// Fresh tables with the built-in variables x (id 0) and speed (id 1).
class CodeVariable : public ::testing::Test {
  protected:
    void SetUp() override {
        Variable_BuiltIn_Add("x", NoGetter, nullptr);
        Variable_BuiltIn_Add("speed", NoGetter, nullptr);
        Code_Variable_InitTables(4, 4);
    }
    void TearDown() override {
        Code_Variable_FreeTables();
        Variable_BuiltIn_Free();
        g_ByteCodeVersion = 17;
    }
};

} // namespace

TEST_F(CodeVariable, BuiltInNamesKeepTheirIndexAndAreNeverAdded) {
    EXPECT_EQ(Code_Variable_FindOrAddInstance("x"), 0);
    EXPECT_EQ(Code_Variable_FindOrAdd("speed"), 1);
    EXPECT_EQ(Code_Variable_FindOrAddGlobal("x"), 0);
    EXPECT_EQ(g_VariableNames.count, 0);
    EXPECT_EQ(g_OldVariableNames.count, 0);
    EXPECT_STREQ(Code_Variable_GetName(1), "speed");
    EXPECT_STREQ(Code_Variable_GetName(7), "<unknown built-in variable>");
}

TEST_F(CodeVariable, NewNamesTakeIdsInOrderAndAreFoundAgain) {
    EXPECT_EQ(Code_Variable_FindOrAddInstance("kick"), 100000);
    EXPECT_EQ(Code_Variable_FindOrAddInstance("kick_delay"), 100001);
    EXPECT_EQ(Code_Variable_FindOrAddInstance("kick"), 100000);
    EXPECT_EQ(Code_Variable_FindOrAdd("score_shown"), 100002);
    EXPECT_EQ(Code_Variable_FindOrAdd("score_shown"), 100002);
    EXPECT_STREQ(Code_Variable_GetName(100001), "kick_delay");
    EXPECT_EQ(Code_Variable_FindGlobal("kick_delay"), 100001);
    EXPECT_EQ(Code_Variable_FindGlobalOrMinus1("nothing"), -1);
    EXPECT_STREQ(Code_Variable_GetName(100099), "<unknown variable>");

    // Beyond the reserved room the list grows rather than overflowing.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("v" + std::to_string(i));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Code_Variable_FindOrAddInstance(names[i].c_str()), 100003 + i);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Code_Variable_FindOrAdd(names[i].c_str()), 100003 + i);
    EXPECT_STREQ(Code_Variable_GetName(100042), "v39");
}

TEST_F(CodeVariable, RunTimeAdditionsFillEmptiedEntries) {
    // The loader binds names by position: entries it passes over stay null, and new names fill them,
    // lowest first, before the list grows.
    ASSERT_TRUE(Code_Variable_SetLinkName(1, "b"));
    ASSERT_TRUE(Code_Variable_SetLinkName(3, "d"));
    EXPECT_EQ(Code_Variable_GetName(100000), nullptr);
    EXPECT_EQ(Code_Variable_FindOrAdd("b"), 100001); // mapped
    EXPECT_EQ(Code_Variable_FindOrAdd("a"), 100000);
    EXPECT_EQ(Code_Variable_FindOrAdd("c"), 100002);
    EXPECT_EQ(Code_Variable_FindOrAdd("e"), 100004);
    EXPECT_STREQ(Code_Variable_GetName(100000), "a");
    EXPECT_STREQ(Code_Variable_GetName(100002), "c");
    ASSERT_TRUE(Code_Variable_SetLinkName(7, "h"));
    EXPECT_EQ(Code_Variable_FindOrAdd("f"), 100005);
    EXPECT_EQ(Code_Variable_FindOrAdd("g"), 100006);
    EXPECT_EQ(Code_Variable_FindOrAdd("i"), 100008);
}

#ifdef HC_ASAN
// A new name does not look at the entries known to be in use: adding N names costs N steps, not N^2.
// The entries in use are poisoned, so that a look at any of them is reported.
TEST_F(CodeVariable, ANewNameLooksAtNoEntryInUse) {
    VariableNameList list;
    for (int i = 0; i < 1001; ++i)
        ASSERT_EQ(VariableNameList_Add(&list, VM_StrDup(("n" + std::to_string(i)).c_str())), i);
    ASSERT_GT(list.capacity, list.count) << "no growth in the checked call";
    Asan_Poison(list.items, sizeof(char*) * static_cast<size_t>(list.count));
    const int32_t at = VariableNameList_Add(&list, VM_StrDup("last"));
    Asan_Unpoison(list.items, sizeof(char*) * static_cast<size_t>(list.count));
    EXPECT_EQ(at, 1001);
    for (int32_t i = 0; i < list.count; ++i)
        MemoryManager_Free(list.items[i]);
    MemoryManager_Free(list.items);
}
#endif

// A first registration refused at any one of its requests registers nothing and keeps no copy; the
// same name then registers whole and is found by id and by name. Each run starts from tables whose
// list is full and whose map grows on its next entry, so the registration makes every request it can.
TEST_F(CodeVariable, ARefusedFirstRegistrationLeavesNothingAndTheNameRegistersAgain) {
    const auto fill = [] {
        Code_Variable_InitTables(4, 77);
        for (int i = 0; i < 77; ++i)
            EXPECT_GE(Code_Variable_FindOrAdd(("filler" + std::to_string(i)).c_str()), 0);
        ASSERT_EQ(g_VariableNames.count, g_VariableNames.capacity);
        ASSERT_GT(g_VariableNameMap->Count(), static_cast<int32_t>(g_VariableNameMap->Capacity() * 0.6f));
    };
    fill();
    // A copy a refusal leaves behind shows as a leak at exit.
    int refusals = 0;
    int32_t id = -1;
    const bool ended = heapcountdown::EachSingleRefusal(
        [&] {
            id = Code_Variable_FindOrAdd("member");
        },
        [&](bool threw) {
            EXPECT_FALSE(threw);
            if (id < 0) {
                ++refusals;
                EXPECT_EQ(g_VariableNames.count, 77);
                EXPECT_EQ(g_VariableNameMap->Count(), 77);
                EXPECT_EQ(Code_Variable_FindGlobal("member"), -1);
                id = Code_Variable_FindOrAdd("member");
            }
            ASSERT_EQ(id, kVariableIdBase + 77);
            EXPECT_EQ(Code_Variable_FindGlobal("member"), id);
            EXPECT_STREQ(Code_Variable_GetName(id), "member");
            EXPECT_EQ(Code_Variable_FindOrAdd("member"), id);
            EXPECT_EQ(g_VariableNames.count, 78);
            fill();
        });
    EXPECT_TRUE(ended);
    EXPECT_EQ(refusals, 4); // the list's room, the two copies and the map's growth
}

TEST_F(CodeVariable, NamesOnlyInTheMapAreFoundByIdAndKind) {
    Code_Variable_AddName("late", 100500);
    EXPECT_STREQ(Code_Variable_GetName(100500), "late");
    Code_Variable_AddName("late", 100501); // an equal name takes the new id
    EXPECT_EQ(Code_Variable_FindGlobal("late"), 100501);
    EXPECT_EQ(Code_Variable_Find("late", 0), 100501);
    EXPECT_EQ(Code_Variable_Find("late", 4), 100501);
    EXPECT_EQ(Code_Variable_Find("late", 3), -1);
    EXPECT_EQ(Code_Variable_Find("x", 3), 0);
}

TEST_F(CodeVariable, OlderFormatUsesItsOwnList) {
    EXPECT_EQ(Code_Variable_FindOrAddGlobal("hp"), 100000);
    EXPECT_EQ(Code_Variable_FindOrAddGlobal("mp"), 100001);
    EXPECT_EQ(Code_Variable_FindOrAddGlobal("hp"), 100000);
    g_ByteCodeVersion = 14;
    EXPECT_STREQ(Code_Variable_GetName(100001), "mp");
    EXPECT_STREQ(Code_Variable_GetName(100002), "<unknown variable>");
}

TEST_F(CodeVariable, InitTablesStartsOver) {
    EXPECT_GE(Code_Variable_FindOrAddInstance("old"), 0);
    Code_Variable_InitTables(0, 0);
    EXPECT_EQ(Code_Variable_FindGlobal("old"), -1);
    EXPECT_EQ(Code_Variable_FindOrAddInstance("new"), 100000);
}

namespace {

void Put32(std::vector<uint8_t>* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

TEST_F(CodeVariable, LoadsCodeLocalsAndRejectsBadOffsets) {
    // The image: text at 1 ("gml_main"), 10 ("i"), 12 ("j").
    const char imageText[] = "\0gml_main\0i\0j";
    const auto* image = reinterpret_cast<const uint8_t*>(imageText);
    const size_t imageSize = sizeof imageText;
    std::vector<uint8_t> part;
    Put32(&part, 2);
    Put32(&part, 2); // entry 0: two locals
    Put32(&part, 1);
    Put32(&part, 0);
    Put32(&part, 10);
    Put32(&part, 1);
    Put32(&part, 12);
    Put32(&part, 0); // entry 1: no locals, no name
    Put32(&part, 0);
    ASSERT_TRUE(Code_LoadLocalsNames(part.data(), part.size(), image, imageSize));
    ASSERT_EQ(g_CodeLocals.count, 2);
    EXPECT_STREQ(g_CodeLocals.entries[0].codeName, "gml_main");
    ASSERT_EQ(g_CodeLocals.entries[0].localCount, 2);
    EXPECT_STREQ(g_CodeLocals.entries[0].localNames[1], "j");
    EXPECT_EQ(g_CodeLocals.entries[1].codeName, nullptr);

    std::vector<uint8_t> empty;
    Put32(&empty, 0);
    ASSERT_TRUE(Code_LoadLocalsNames(empty.data(), empty.size(), image, imageSize));
    EXPECT_EQ(g_CodeLocals.count, 0);

    std::vector<uint8_t> truncated(part.begin(), part.end() - 4);
    EXPECT_FALSE(Code_LoadLocalsNames(truncated.data(), truncated.size(), image, imageSize));
    std::vector<uint8_t> outside = part;
    outside[16] = 200; // the first local's name offset beyond the image
    EXPECT_FALSE(Code_LoadLocalsNames(outside.data(), outside.size(), image, imageSize));
    std::vector<uint8_t> huge;
    Put32(&huge, 0xFFFFFFFF);
    EXPECT_FALSE(Code_LoadLocalsNames(huge.data(), huge.size(), image, imageSize));
    EXPECT_EQ(g_CodeLocals.count, 0);
}

TEST(VariableNameMap, GrowsAndKeepsEveryName) {
    Variable_NameMap map(8);
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i)
        names.push_back("name" + std::to_string(i));
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(map.Insert(names[i].c_str(), i));
    EXPECT_EQ(map.Count(), 500);
    EXPECT_GE(map.Capacity(), 512);
    for (int i = 0; i < 500; ++i) {
        int32_t value = -1;
        EXPECT_TRUE(map.Find(names[i].c_str(), &value));
        EXPECT_EQ(value, i);
    }
    int32_t value = -1;
    EXPECT_FALSE(map.Find("name500", &value));
    ASSERT_TRUE(map.Insert(names[7].c_str(), 70));
    EXPECT_EQ(map.Count(), 500);
    EXPECT_TRUE(map.Find("name7", &value));
    EXPECT_EQ(value, 70);
}

// Two different names whose hashes are equal: the second must go in beside the first, never over it.
TEST(VariableNameMap, NamesOfEqualHashAreDistinctEntries) {
    std::unordered_map<uint32_t, std::string> seen;
    std::string first, second;
    for (int i = 0; second.empty(); ++i) {
        std::string name = "v" + std::to_string(i);
        const auto [at, added] = seen.emplace(Variable_NameMap::Hash(name.c_str()), name);
        if (!added) {
            first = at->second;
            second = std::move(name);
        }
    }
    ASSERT_EQ(Variable_NameMap::Hash(first.c_str()), Variable_NameMap::Hash(second.c_str()));

    static int replaced;
    replaced = 0;
    Variable_NameMap map(8, [](const char*, int32_t) { ++replaced; });
    ASSERT_TRUE(map.Insert(first.c_str(), 1));
    ASSERT_TRUE(map.Insert(second.c_str(), 2));
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(replaced, 0);
    int32_t value = -1;
    EXPECT_TRUE(map.Find(first.c_str(), &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(map.Find(second.c_str(), &value));
    EXPECT_EQ(value, 2);
}

TEST(BuiltinVariables, RegistryRefusesThe501st) {
    for (int i = 0; i < kMaxBuiltinVariables; ++i) {
        const std::string name = "b" + std::to_string(i);
        ASSERT_TRUE(Variable_BuiltIn_Add(name.c_str(), NoGetter, i % 2 ? NoGetter : nullptr));
    }
    EXPECT_FALSE(Variable_BuiltIn_Add("one_more", NoGetter, nullptr));
    EXPECT_EQ(g_BuiltinVariableCount, kMaxBuiltinVariables);
    EXPECT_EQ(Variable_BuiltIn_Find("b499"), 499);
    EXPECT_TRUE(g_BuiltinVariables[1].writable);
    EXPECT_FALSE(g_BuiltinVariables[0].writable);
    EXPECT_EQ(Variable_BuiltIn_Find("one_more"), -1);
    Variable_BuiltIn_Free();
    EXPECT_EQ(Variable_BuiltIn_Find("b1"), -1);
}
