#include "runtime/registries/builtin_block.h"

#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

void CollectedBody(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

// More records than the scratch table's first block holds, so that collecting them grows it.
constexpr int32_t kCollected = 600;

void RegisterCollected() {
    char name[32];
    for (int32_t i = 0; i < kCollected; ++i) {
        std::snprintf(name, sizeof name, "collected_%d", i);
        Function_Add(name, CollectedBody, 1);
    }
}

// Collecting under every refusal, with either answer: the registry's own table comes back untouched
// and the scratch table is freed, whether the collection completes or fails.
TEST(BuiltinCollect, ARefusedCollectionLeavesTheRegistryWhole) {
    const BuiltinFunctionTable saved = std::exchange(g_BuiltinFunctions, {nullptr, 0, 0});
    Function_Add("registry_own", CollectedBody, 2);
    const BuiltinFunctionTable registry = g_BuiltinFunctions;
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        std::vector<BuiltinFunction> collected;
        heapcountdown::EachRefusal(
            [&] { collected = Function_CollectFamilies({RegisterCollected}); },
            [&](const heapcountdown::Run& run) {
                EXPECT_EQ(g_BuiltinFunctions.records, registry.records) << "at request " << run.allowed;
                EXPECT_EQ(g_BuiltinFunctions.count, 1);
                if (!run.refused) {
                    EXPECT_EQ(collected.size(), static_cast<size_t>(kCollected));
                }
                std::vector<BuiltinFunction>().swap(collected);
            },
            answer);
    }
    Function_FreeTable();
    g_BuiltinFunctions = saved;
}

} // namespace
