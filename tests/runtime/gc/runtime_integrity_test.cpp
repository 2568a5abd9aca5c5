// The runtime's record families of the integrity check: a whole world, also while passes of every
// generation span steps with the mutator storing between them, reports nothing; each rule broken on
// purpose is reported by its family.
#include "runtime/runtime_integrity.h"

#include "support/gc_test_world.h"

#include "base/integrity/integrity_check.h"
#include "base/memory/memory_manager.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/gc/gc_state.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/weak_ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace gctest;

const char* const kRuntimeFamilies[] = {"collector", "arrays", "script objects", "registries"};

std::string Faults(const char* family = nullptr) {
    std::string text;
    for (const char* name : kRuntimeFamilies) {
        if (family != nullptr && std::string(family) != name) continue;
        for (const IntegrityFault& fault : Integrity_Check(name))
            text += std::string(fault.family) + " #" + std::to_string(fault.id) + ": " + fault.rule + "\n";
    }
    return text;
}

class RuntimeIntegrity : public World {
  protected:
    void SetUp() override {
        World::SetUp();
        Runtime_AddIntegrityFamilies();
        // An old struct (made while the data file loads), reached from the global object.
        GC_SetLoadingGameData(true);
        old = NewStruct();
        GC_SetLoadingGameData(false);
        Store(global, 1, old);
    }

    // A young struct and a counted array held by the old struct, and a weak reference kept by the root
    // container: every link a world has.
    void Populate() {
        young = NewStruct();
        Store(old, 2, young);
        array = NewArray(2);
        array->refCount = 1;
        StoreElement(array, 0, young);
        Store(young, 3, array);
        watch = Watch(young);
    }

    QXObjectBase* old = nullptr;
    QXObjectBase* young = nullptr;
    RefDynamicArrayOfRValue* array = nullptr;
    CWeakRef* watch = nullptr;
};

class RuntimeIntegritySteps : public RuntimeIntegrity, public ::testing::WithParamInterface<bool> {};

// Passes of every generation, stepped with no budget, with new objects stored into old and young ones
// between the steps, with and without the collector's thread: every step ends with a whole world.
TEST_P(RuntimeIntegritySteps, AWorldReportsNothingBetweenAnyTwoSteps) {
    if (GetParam()) {
        GC_StartThread();
        GC_SetThreadSetting(true);
    }
    Populate();
    // Enough objects that every stage of a pass takes several steps.
    RefDynamicArrayOfRValue* many = NewArray(400);
    many->refCount = 1;
    Store(old, 5, many);
    for (int32_t i = 0; i < many->length; ++i)
        StoreElement(many, i, NewStruct());
    EXPECT_EQ(Faults(), "");
    GC_SetBudget(0);
    int longest = 0;
    for (int target : {0, 1, 2, 3, 0, 2}) {
        g_GC.nextTarget = target;
        for (int step = 0; step < 100000; ++step) {
            longest = std::max(longest, step);
            GC_Collect(-1);
            QXObjectBase* made = NewStruct();
            Store(step % 3 == 0 ? old : young, 10 + step % 5, made);
            if (step % 7 == 0) Store(made, 1, NewArray(1));
            ASSERT_EQ(Faults(), "") << "generation " << target << ", step " << step << ", stage "
                                    << static_cast<int>(g_GC.stage);
            if (GC_CompletedThisFrame()) break;
        }
    }
    EXPECT_GT(longest, 10) << "passes spanned steps";
    GC_FullCollect();
    EXPECT_EQ(Faults(), "");
    EXPECT_TRUE(Alive(watch));
}

INSTANTIATE_TEST_SUITE_P(Thread, RuntimeIntegritySteps, ::testing::Bool());

// Objects that outlive a reset of the generations (the engine still holds them) stay collectable: once
// let go, the next full collection frees them.
TEST_F(RuntimeIntegrity, AResetOfTheGenerationsKeepsWhatRemainsCollectable) {
    Populate();
    GC_ResetGenerations();
    EXPECT_EQ(Faults("collector"), "");
    Store(old, 2, nullptr);
    Store(global, 1, nullptr);
    GC_FullCollect();
    EXPECT_FALSE(Alive(watch)) << "the young struct let go after the reset is freed";
}

class RuntimeIntegrityRules : public RuntimeIntegrity {
  public:
    QXObjectBase* Old() { return old; }
    QXObjectBase* Young() { return young; }
    RefDynamicArrayOfRValue* Array() { return array; }
    CWeakRef* Weak() { return watch; }
    QXObjectBase stray; // never registered with the collector
    RValue* strayValue = nullptr;
    int32_t saved = 0;
    int32_t savedFirstFree = 0;
};

struct BrokenRule {
    const char* family;
    const char* rule; // a part of the reported text
    std::function<void(RuntimeIntegrityRules&)> breakIt;
    std::function<void(RuntimeIntegrityRules&)> mend;
};

RValue* SlotOf(QXObjectBase* object, int32_t id) {
    return object->GetOrCreateSlot(id);
}

// A reference written straight into a slot, past the write barrier.
void StoreUnrecorded(QXObjectBase* holder, int32_t id, QXObjectBase* target) {
    RValue* slot = SlotOf(holder, id);
    slot->obj = target;
    slot->kind = RVK_OBJECT;
}

void ClearSlot(QXObjectBase* holder, int32_t id) {
    RValue_SetUndefined(SlotOf(holder, id));
}

TEST_F(RuntimeIntegrityRules, EachBrokenRuleIsReportedByItsFamily) {
    Populate();
    using T = RuntimeIntegrityRules;
    const BrokenRule rules[] = {
        {"collector", "live count", [](T&) { ++g_GC.slots.liveCount; }, [](T&) { --g_GC.slots.liveCount; }},
        {"collector", "holds slot index",
         [](T& t) { t.saved = t.Young()->slotIndex++; }, [](T& t) { t.Young()->slotIndex = t.saved; }},
        {"collector", "slot noted as generation",
         [](T& t) { g_GC.slots.generations[t.Young()->slotIndex] = 2; },
         [](T& t) { g_GC.slots.generations[t.Young()->slotIndex] = 0; }},
        {"collector", "outside its generation's slot range",
         [](T& t) {
             t.saved = g_GC.generations[0].highestSlot;
             g_GC.generations[0].highestSlot = t.Young()->slotIndex - 1;
             g_GC.generations[0].lowestSlot = std::min(g_GC.generations[0].lowestSlot, t.Young()->slotIndex - 1);
         },
         [](T& t) { g_GC.generations[0].highestSlot = t.saved; }},
        {"collector", "free-slot stack count",
         [](T& t) { t.saved = std::exchange(g_GC.slots.freeCount, g_GC.slots.capacity + 1); },
         [](T& t) { g_GC.slots.freeCount = t.saved; }},
        {"collector", "owner stack holds 1 owners", [](T& t) { GC_PushOwner(t.Old()); }, [](T&) { GC_PopOwner(); }},
        {"collector", "remembered set of generation 2 holds an object of generation 0",
         [](T& t) { GC_Remember(2, t.Young()); }, [](T& t) { GC_Forget(2, t.Young()); }},
        {"collector", "remembered set of generation 1 holds an object the slot table does not hold",
         [](T& t) { GC_Remember(1, &t.stray); }, [](T& t) { GC_Forget(1, &t.stray); }},
        {"collector", "which that generation's remembered set lacks",
         [](T& t) {
             QXObjectBase* other = NewStruct();
             StoreUnrecorded(t.Old(), 20, other);
         },
         [](T& t) { ClearSlot(t.Old(), 20); }},
        {"collector", "references an object the slot table no longer holds",
         [](T& t) { StoreUnrecorded(t.Young(), 21, &t.stray); }, [](T& t) { ClearSlot(t.Young(), 21); }},
        {"arrays", "without its element block",
         [](T& t) { t.strayValue = std::exchange(t.Array()->items, nullptr); },
         [](T& t) { t.Array()->items = t.strayValue; }},
        {"arrays", "array held by a reachable value with reference count 0",
         [](T& t) { t.saved = std::exchange(t.Array()->refCount, 0); }, [](T& t) { t.Array()->refCount = t.saved; }},
        {"arrays", "flags 0x2", [](T& t) { t.Array()->arrayFlags = 2; }, [](T& t) { t.Array()->arrayFlags = 0; }},
        {"script objects", "dense values in a block",
         [](T& t) {
             t.strayValue = std::exchange(t.Old()->denseValues, static_cast<RValue*>(MemoryManager_Alloc(
                                                                    sizeof(RValue), __FILE__, __LINE__, true)));
             t.Old()->denseCount = 2;
             t.Old()->denseCapacity = 1;
         },
         [](T& t) {
             MemoryManager_Free(std::exchange(t.Old()->denseValues, t.strayValue));
             t.Old()->denseCount = t.Old()->denseCapacity = 0;
         }},
        {"script objects", "slot map entry without its value slot",
         [](T& t) { EXPECT_TRUE(t.Old()->slotMap->Insert(30, nullptr)); },
         [](T& t) { t.Old()->slotMap->Remove(30); }},
        {"script objects", "not aimed at it", [](T& t) { t.Weak()->target = t.Old(); },
         [](T& t) { t.Weak()->target = t.Young(); }},
        {"script objects", "not among the collector's weak targets", [](T& t) { GC_ForgetWeakTarget(t.Young()); },
         [](T& t) { EXPECT_TRUE(GC_NoteWeakTarget(t.Young())); }},
        {"registries", "built-in function table counts",
         [](T& t) { t.saved = std::exchange(g_BuiltinFunctions.count, g_BuiltinFunctions.capacity + 1); },
         [](T& t) { g_BuiltinFunctions.count = t.saved; }},
        {"registries", "is missing from the name map",
         [](T& t) {
             t.saved = g_VariableNames.count;
             t.savedFirstFree = g_VariableNames.firstFree;
             EXPECT_EQ(VariableNameList_Add(&g_VariableNames, VM_StrDup("an unmapped name")), t.saved);
         },
         [](T& t) {
             MemoryManager_Free(std::exchange(g_VariableNames.items[t.saved], nullptr));
             g_VariableNames.count = t.saved;
             g_VariableNames.firstFree = t.savedFirstFree;
         }},
    };
    ASSERT_EQ(Faults(), "") << "the world before the rules are broken";
    for (const BrokenRule& rule : rules) {
        rule.breakIt(*this);
        const std::string reported = Faults(rule.family);
        rule.mend(*this);
        EXPECT_NE(reported.find(rule.rule), std::string::npos)
            << "rule \"" << rule.rule << "\" of " << rule.family << ", reported:\n"
            << reported;
        ASSERT_EQ(Faults(), "") << "after mending \"" << rule.rule << "\"";
    }
}

RefDynamicArrayOfRValue* g_rootOnly = nullptr;

void RootOnlySource(GCGeneration& record) {
    if (g_rootOnly != nullptr) record.AddRoot(g_rootOnly);
}

// A root keeps its array alive without a count (an element reference's record, a remembered set that
// still names an array let go since): only a value of a reachable object holds it with a count.
TEST_F(RuntimeIntegrity, AnArrayKeptOnlyByARootIsHeldWithoutACount) {
    Populate();
    g_rootOnly = NewArray(1);
    GC_AddRootSource(RootOnlySource);
    GC_Remember(0, g_rootOnly);
    EXPECT_EQ(Faults("arrays"), "") << "held by no value, its count 0";
    StoreElement(g_rootOnly, 0, young);
    Store(old, 6, g_rootOnly);
    g_rootOnly->refCount = 0;
    EXPECT_NE(Faults("arrays").find("array held by a reachable value with reference count 0"), std::string::npos)
        << "a value of the old struct holds it uncounted";
    g_rootOnly->refCount = 1;
    GC_Forget(0, g_rootOnly);
    GC_RemoveRootSource(RootOnlySource);
    g_rootOnly = nullptr;
}

// A world without a game: no global object, no root container, empty tables.
TEST(RuntimeIntegrityEmpty, AnEngineWithNoGameReportsNothing) {
    Runtime_AddIntegrityFamilies();
    GC_ResetGenerations();
    EXPECT_EQ(Faults(), "");
}

} // namespace
