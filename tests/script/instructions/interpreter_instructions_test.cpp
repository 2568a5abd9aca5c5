// Interpreter instructions by table: stores of int64 items, dup, the comparison kinds of set, the
// target forms of with, setowner's owner token, fused runs, and the fatal messages of the
// instructions.
#include "script/interpreter_world.h"

#include "base/containers/hash.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "builtins/types/type_builtins.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_call.h"
#include "runtime/values/script_ref.h"
#include "runtime/values/value_pool.h"
#include "runtime/values/variable_access.h"
#include "script/builtins/internal_functions.h"
#include "script/code/script_table.h"
#include "script/vm/compiled_calls.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_references.h"
#include "support/builtin_by_name.h"
#include "support/fake_with_collector.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace testvalues;
using vmtest::InterpreterWorld;

namespace {

// What a probe call saw of one argument.
struct Seen {
    uint32_t kind;
    const void* payload;
    int32_t refCount; // of a string record
    std::string text;
    double number; // of a number
};
std::vector<Seen> g_seen;
QXObjectBase* g_selfSeen = nullptr;
std::vector<QXObjectBase*> g_visits;

void Probe(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    g_selfSeen = g_pCurrentSelf;
    for (int32_t i = 0; i < argc; ++i) {
        const uint32_t kind = RValue_GetKind(&args[i]);
        const bool text = kind == RVK_STRING && args[i].str != nullptr;
        g_seen.push_back({kind, args[i].ptr, text ? args[i].str->refCount.load() : 0,
                          text ? RValue_StringOrEmpty(&args[i]) : "", kind == RVK_NUMBER ? args[i].val : 0});
    }
    *result = Real(argc);
}
void Visit(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue*) {
    g_visits.push_back(self);
    g_visits.push_back(other);
    *result = Real(0);
}
void Null(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    *result = Make(RVK_NULL);
}
void Unset(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    *result = Make(RVK_UNSET);
}
RValue* g_sharedText = nullptr;
// A counted copy of the string in g_sharedText.
void Shared(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_Copy(result, g_sharedText);
}
void StackSize(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    *result = Real(g_pCurrentExecContext->stackSize);
}

class Instructions : public InterpreterWorld {
  protected:
    void SetUp() override {
        InterpreterWorld::SetUp();
        Function_Add("test_probe", Probe, -1);
        Function_Add("test_visit", Visit, 0);
        Function_Add("test_null", Null, 0);
        Function_Add("test_unset", Unset, 0);
        Function_Add("test_stack_size", StackSize, 0);
        Function_Add("test_shared", Shared, 0);
        Object_RegisterInternalFunctions();
        g_seen.clear();
        g_visits.clear();
    }
    void TearDown() override {
        VM_SetInstanceHooks({});
        Function_FreeTable();
        InterpreterWorld::TearDown();
    }

    // A method value over the script, kept in global slot id.
    void MethodInGlobal(CScript* script, int32_t id) {
        RValue method = Make(RVK_UNDEFINED);
        VM_CreateScriptRef(&method);
        static_cast<CScriptRef*>(method.obj)->script = script;
        gctest::StoreValue(global, id, method);
    }

    // Runs entry n with the given self and other.
    Held RunAs(size_t n, QXObjectBase* self, QXObjectBase* other) {
        Held result;
        VM_ExecCode(codes[n].get(), self, other, result.get(), nullptr, 0, nullptr);
        return result;
    }
};

TEST_F(Instructions, Int64ItemsStayInt64OnlyInVariableTypedStores) {
    Held kept = RunSource("push.l 5000000000\n pop.v.l local.0\n push.v local.0\n ret.v\n");
    EXPECT_EQ(RValue_GetKind(kept.get()), RVK_INT64);
    EXPECT_EQ(kept.get()->v64, 5000000000);
    Held number = RunSource("push.l 5000000000\n pop.i.l local.0\n push.v local.0\n ret.v\n");
    EXPECT_EQ(RValue_GetKind(number.get()), RVK_NUMBER);
    EXPECT_EQ(number.get()->val, 5e9);
}

// push.v of one of self's variables pushes what the variable holds: numbers and int64s as they are, a
// string shared and counted once more; one that self does not hold is refused.
TEST_F(Instructions, SelfVariablesArePushedAsTheyHold) {
    RunSource("push.d 2.5\n pop.v.d self.100007\n push.l 7\n pop.v.l self.100008\n push.s 0\n conv.s.v\n"
              "pop.v.v self.100009\n push.v self.100009\n push.v self.100008\n push.v self.100007\n"
              "call test_probe 3\n ret.v\n");
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].kind, RVK_NUMBER);
    EXPECT_EQ(g_seen[1].kind, RVK_INT64);
    EXPECT_EQ(g_seen[2].kind, RVK_STRING);
    EXPECT_EQ(g_seen[2].text, "hello");
    EXPECT_EQ(g_seen[2].refCount, 2) << "the variable and the argument";
    const std::string error = ErrorOf([&] { RunSource("push.v self.100950\n ret.v\n exit.i\n"); });
    EXPECT_NE(error.find("Push :: Execution Error - Variable Get -1.<unknown variable>(100950, -2147483648)"),
              std::string::npos)
        << error;
}

TEST_F(Instructions, DupCountsValuesAndCopiesStrings) {
    RunSource("push.s 0\n conv.s.v\n push.s 1\n conv.s.v\n dup.v 1\n call test_probe 4\n ret.v\n");
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen[0].text, "world");
    EXPECT_EQ(g_seen[1].text, "hello");
    EXPECT_EQ(g_seen[2].payload, g_seen[0].payload) << "the copies share the records";
    EXPECT_EQ(g_seen[3].payload, g_seen[1].payload);
    EXPECT_EQ(g_seen[0].refCount, 2) << "and count them";
    EXPECT_EQ(g_seen[1].refCount, 2);

    g_seen.clear();
    RunSource("push.s 0\n dup.s 0\n conv.s.v\n call test_probe 1\n popz.v\n conv.s.v\n call test_probe 1\n"
              "ret.v\n");
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_NE(g_seen[0].payload, g_seen[1].payload) << "a string item is copied";
    EXPECT_EQ(g_seen[1].text, "hello");
    EXPECT_EQ(g_seen[0].refCount, 1);
}

TEST_F(Instructions, OneInstructionPushingMoreThanTheReserveGrowsTheStackFirst) {
    std::string items;
    for (int i = 0; i < 7000; ++i)
        items += "push.i 7\n";
    // 7,000 int32 items fill most of a fresh block; 2,048 of them duplicated at once need 8 KB more.
    Held grown = RunSource(items + "dup.i 2047\n call test_stack_size 0\n ret.v\n");
    EXPECT_GT(grown.get()->val, VM_STACK_INITIAL_SIZE);
    // 8,191 arguments padded for a code that declares them.
    Load({{"push.i 0\n conv.i.v\n push.i -1\n conv.i.v\n push.v global.100001\n call.v 1\n ret.v\n"},
          {"push.v arg.0\n call test_stack_size 0\n ret.v\n", 4, 8191}});
    auto script = std::make_unique<CScript>();
    script->code = codes[1].get();
    MethodInGlobal(script.get(), 100001);
    Held padded = Run(0);
    EXPECT_GT(padded.get()->val, 8191 * 16);
    script->code = nullptr;
}

struct CompareRow {
    const char* source; // pushes left, then right, then set
    int expected;       // 0 or 1; -1: the error below
    const char* error = nullptr;
};

TEST_F(Instructions, SetComparesByKind) {
    RValue holder = Make(RVK_UNDEFINED);
    JS_NewObject(&holder);
    holder.obj->AddReal("hello", 1, 0);
    gctest::StoreValue(global, 100006, holder);
    const CompareRow rows[] = {
        {"push.d 2\n push.i 3\n set.i.d lt", 1},
        {"push.d 3\n push.d 3.000001\n set.d.d le", 1},
        {"push.d 0.1\n push.d 0.2\n add.d.d\n push.d 0.3\n set.d.d eq", 1},
        {"push.i 1\n push.i 2\n set.i.i ne", 1},
        {"push.l 5\n push.b true\n set.b.l ge", 1},
        {"push.i 3\n push.d 2.5\n set.d.i gt", 1},
        {"push.s 0\n push.d 1\n set.d.s eq", 0},
        {"push.s 0\n push.d 1\n set.d.s ne", 1},
        {"push.s 0\n push.d 1\n set.d.s lt", -1, "unable to convert string \"hello\" to float"},
        {"push.s 0\n push.s 1\n set.s.s lt", 1},
        {"push.d nan\n push.d nan\n set.d.d ne", 1},
        {"push.d nan\n push.d 1\n set.d.d ne", 0},
        {"push.d inf\n push.d inf\n set.d.d eq", 1},
        // A whole number on the left, a number, double or int32 on the right.
        {"push.d 2\n conv.d.v\n push.i 3\n set.i.v lt", 1},
        {"push.d 3.000001\n conv.d.v\n push.d 3\n conv.d.v\n set.v.v le", 1},
        {"push.d inf\n conv.d.v\n push.d inf\n set.d.v eq", 1},
        {"push.d nan\n conv.d.v\n push.d nan\n conv.d.v\n set.v.v ne", 1},
        {"push.d nan\n conv.d.v\n push.i 1\n set.i.v ge", 0},
        {"push.s 0\n conv.s.v\n push.s 0\n conv.s.v\n set.v.v eq", 1},
        {"call @@NewKVLArray@@ 0\n push.i 1\n set.i.v lt", -1, "illegal array use"},
        {"call @@NewKVLArray@@ 0\n push.i 1\n conv.i.v\n set.v.v ne", 1},
        {"push.i 1\n conv.i.v\n push.i 2\n conv.i.v\n set.v.v rlt", 1},
        {"push.i 1\n conv.i.v\n push.i 2\n conv.i.v\n set.v.v rgt", 0},
        {"push.i 2\n conv.i.v\n push.i 2\n conv.i.v\n set.v.v rle", 1},
        {"push.i 2\n conv.i.v\n set.v.u rge", 0},
        {"push.s 0\n conv.s.v\n push.v global.100006\n set.v.v in", 1},
        {"push.s 1\n conv.s.v\n push.v global.100006\n set.v.v in", 0},
        {"push.s 0\n conv.s.v\n push.i 1\n conv.i.v\n set.v.v in", -1,
         "right-hand side of in operator must be an object"},
        {"push.i 1\n conv.i.v\n push.s 3\n conv.s.v\n set.v.v leq", 1},
        {"push.i 1\n conv.i.v\n push.s 3\n conv.s.v\n set.v.v lne", 0},
        {"push.i 1\n conv.i.v\n push.s 3\n conv.s.v\n set.v.v seq", 0},
        {"push.i 1\n conv.i.v\n push.i 1\n conv.i.v\n set.v.v sne", 0},
        {"call test_unset 0\n push.i 1\n conv.i.v\n set.v.v seq", -1, "could not find variable before '==='"},
    };
    vmtest::Strings().push_back("1");
    for (const CompareRow& row : rows) {
        SCOPED_TRACE(row.source);
        Held result;
        const std::string error = ErrorOf([&] {
            Held got = RunSource(std::string(row.source) + "\n ret.b\n");
            RValue_Copy(result.get(), got.get());
        });
        if (row.expected < 0) {
            EXPECT_NE(error.find(row.error), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(RValue_GetKind(result.get()), RVK_BOOL);
        EXPECT_EQ(result.get()->val, row.expected);
    }
}

struct WithRow {
    const char* target;      // the instructions that give pushenv its target
    std::vector<int> visits; // indexes into {self, other, p, q}: self of each visit
    int32_t asked;           // the target handed to the collection, 0 when none is
    const char* error;       // or the error
};

TEST_F(Instructions, WithTakesEveryTargetForm) {
    QXObjectBase* self = gctest::NewStruct();
    QXObjectBase* other = gctest::NewStruct();
    QXObjectBase* p = gctest::NewStruct();
    QXObjectBase* q = gctest::NewStruct();
    QXObjectBase* const all[] = {self, other, p, q};
    const FakeWithCollector with;
    const WithRow rows[] = {
        {"push.i -1", {0}, 0, nullptr},
        {"push.i -6", {0}, 0, nullptr},
        {"push.i -2", {1}, 0, nullptr},
        {"push.i -4", {}, 0, nullptr},
        {"push.i -3", {2, 3}, -3, nullptr},
        {"push.i 4", {2, 3}, 4, nullptr},
        {"push.i 100007\n conv.i.v\n push.i -9", {2, 3}, 100007, nullptr},
        {"push.i 100007", {2, 3}, 100007, nullptr},
        {"call @@This@@ 0\n push.i -9", {0}, 0, nullptr},
        {"push.v arg.0\n push.i -9", {}, 0, nullptr},
        {"call @@This@@ 0\n pushenv.obj end\n b body\n", {0}, 0, nullptr},
        {"call @@NewKVLArray@@ 0\n push.i -9", {}, 0, "invalid with reference"},
        {"push.i -7", {}, 0, "Cannot use local in with statement"},
        {"push.i -5", {}, 0, "Cannot use global in with statement"},
        {"push.i 1\n conv.i.v\n pushenv.obj end\n b body\n", {}, 0, "FOo"},
    };
    for (const WithRow& row : rows) {
        SCOPED_TRACE(row.target);
        std::string source = row.target;
        // pushenv.obj rows bring their own pushenv and jump into the body.
        if (source.find("pushenv") == std::string::npos) source += "\n pushenv end\n";
        source += "body:\n call test_visit 0\n popz.v\n end:\n popenv body\n exit.i\n";
        Load({{source}});
        FakeWithCollector::Collected() = {p, q};
        FakeWithCollector::TargetAsked() = 0;
        g_visits.clear();
        EXPECT_EQ(ErrorOf([&] { RunAs(0, self, other); }), row.error != nullptr ? row.error : "");
        std::vector<QXObjectBase*> expected;
        for (int index : row.visits) {
            expected.push_back(all[index]);
            expected.push_back(self); // other is the code's own self in the body
        }
        if (row.error == nullptr) {
            EXPECT_EQ(g_visits, expected);
        }
        EXPECT_EQ(FakeWithCollector::TargetAsked(), row.asked);
    }
}

TEST_F(Instructions, SetOwnerGivesArraysAnOwnerTokenAndSelfStaysAnObject) {
    Held made = RunSource("push.i -77\n setowner\n call test_probe 0\n popz.v\n"
                          "push.i 5\n conv.i.v\n push.i 0\n pop.v.v self.100001[]\n exit.i\n");
    EXPECT_EQ(g_selfSeen, global) << "the current self is never the token";
    const RValue* slot = Variable_FindOwnSlot(global, 100001);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(RValue_GetKind(slot), RVK_ARRAY);
    EXPECT_EQ(slot->arr->owner, reinterpret_cast<const void*>(intptr_t{-77}));
    EXPECT_FALSE(g_ArrayOwnerToken.set) << "the token ends with the invocation";
    EXPECT_EQ(Array_CurrentOwner(), g_pCurrentSelf);

    // A write under another owner copies the array; under the same token it writes in place.
    RefDynamicArrayOfRValue* first = slot->arr;
    ++first->refCount; // a second holder
    RunSource("push.i 6\n conv.i.v\n push.i 1\n pop.v.v self.100001[]\n exit.i\n");
    EXPECT_NE(Variable_FindOwnSlot(global, 100001)->arr, first) << "self is not the token's owner";
}

TEST_F(Instructions, FusedRunsAgreeWithTheInstructions) {
    const char* loop =
        "push.d 0\n pop.v.d local.0\n push.d 0\n pop.v.d self.100002\n push.d 0\n pop.v.d local.1\n"
        "top:\n push.v local.1\n push.i 100\n set.i.v lt\n bf done\n"
        "push.v local.0\n push.v local.1\n add.v.v\n pop.v.v local.0\n"
        "push.v self.100002\n push.d 0.5\n sub.d.v\n pop.v.v self.100002\n"
        "push.v local.1\n push.i 1\n add.i.v\n pop.v.v local.1\n b top\n"
        "done:\n push.v local.0\n push.v self.100002\n mul.v.v\n ret.v\n";
    Held fused = RunSource(loop);
    EXPECT_EQ(fused.get()->val, 4950 * -50.0);
    // An int64 in a local leaves the run to the instructions, which keep its kind.
    Held generic = RunSource("push.l 7\n pop.v.l local.0\n push.v local.0\n push.i 1\n add.i.v\n"
                             "pop.v.v local.0\n push.v local.0\n ret.v\n");
    EXPECT_EQ(RValue_GetKind(generic.get()), RVK_INT64);
    EXPECT_EQ(generic.get()->v64, 8);
    // with bodies of fused runs over three instances (visited through an array) and over two.
    QXObjectBase* p = gctest::NewStruct();
    QXObjectBase* q = gctest::NewStruct();
    QXObjectBase* r = gctest::NewStruct();
    for (QXObjectBase* object : {p, q, r})
        gctest::StoreValue(object, 100002, Real(1));
    const FakeWithCollector with;
    Load({{"push.i 0\n pushenv end\n body:\n push.v self.100002\n push.i 2\n mul.i.v\n pop.v.v self.100002\n"
           "end:\n popenv body\n push.i 0\n pushenv end2\n body2:\n push.v self.100002\n push.i 1\n add.i.v\n"
           "pop.v.v self.100002\n end2:\n popenv body2\n exit.i\n"}});
    for (const auto& visited : {std::vector{p, q, r}, std::vector{p, q}}) {
        FakeWithCollector::Collected() = visited;
        Run(0);
    }
    EXPECT_EQ(Variable_FindOwnSlot(p, 100002)->val, 7);
    EXPECT_EQ(Variable_FindOwnSlot(q, 100002)->val, 7);
    EXPECT_EQ(Variable_FindOwnSlot(r, 100002)->val, 3);
    // A string in the target is released by the store that replaces it.
    Held replaced =
        RunSource("push.s 0\n conv.s.v\n pop.v.v local.2\n push.d 1\n pop.v.d local.0\n"
                  "push.v local.0\n push.i 1\n add.i.v\n pop.v.v local.2\n push.v local.2\n ret.v\n");
    EXPECT_EQ(replaced.get()->val, 2);
}

// Each comparison over two locals, as a fused run ending in bf, one ending in bt, and unfused (the
// left side a constant): bits 1, 4 and 2 of the answer, all set when the comparison holds.
TEST_F(Instructions, FusedComparisonsAgreeWithTheUnfusedOnes) {
    const struct {
        const char* kind;
        const char* left;
        const char* right;
        bool holds;
    } rows[] = {
        {"lt", "1", "2", true},   {"lt", "2", "1", false},       {"lt", "1", "1.000001", false},
        {"le", "2", "1", false},  {"le", "1.000001", "1", true}, {"eq", "1", "1.000001", true},
        {"eq", "1", "2", false},  {"ne", "1", "2", true},        {"ne", "1", "1.000001", false},
        {"ge", "1", "2", false},  {"ge", "1", "1.000001", true}, {"gt", "2", "1", true},
        {"gt", "1.000001", "1", false},
    };
    for (const auto& row : rows) {
        const std::string kind = row.kind, left = row.left, right = row.right;
        const std::string source =
            "push.d " + left + "\n pop.v.d local.0\n push.d " + right + "\n pop.v.d local.1\n" +
            "push.d 0\n pop.v.d local.2\n" +
            "push.v local.0\n push.v local.1\n set.v.v " + kind + "\n bf second\n" +
            "push.v local.2\n push.i 1\n add.i.v\n pop.v.v local.2\n" +
            "second:\n push.v local.0\n push.v local.1\n set.v.v " + kind + "\n bt yes\n b unfused\n" +
            "yes:\n push.v local.2\n push.i 4\n add.i.v\n pop.v.v local.2\n" +
            "unfused:\n push.d " + left + "\n push.v local.1\n set.v.d " + kind + "\n bf done\n" +
            "push.v local.2\n push.i 2\n add.i.v\n pop.v.v local.2\n" + "done:\n push.v local.2\n ret.v\n";
        Held answer = RunSource(source);
        EXPECT_EQ(answer.get()->val, row.holds ? 7 : 0) << left << " " << kind << " " << right;
    }
    // sub and mul over locals of the dense array (8 here): (10 - 3) * 3.
    Held product = RunSource("push.d 10\n pop.v.d local.0\n push.d 3\n pop.v.d local.1\n"
                             "push.v local.0\n push.v local.1\n sub.v.v\n pop.v.v local.2\n"
                             "push.v local.2\n push.v local.1\n mul.v.v\n pop.v.v local.3\n"
                             "push.v local.3\n ret.v\n");
    EXPECT_EQ(product.get()->val, 21);
    // The same runs in code that also names locals past the array: 7 * 3 - 3.
    Held past = RunSource("push.d 7\n pop.v.d local.9\n push.d 3\n pop.v.d local.1\n"
                          "push.v local.9\n push.v local.1\n mul.v.v\n pop.v.v local.10\n"
                          "push.v local.10\n push.v local.1\n sub.v.v\n pop.v.v local.2\n"
                          "push.v local.2\n ret.v\n");
    EXPECT_EQ(past.get()->val, 18);
    // self.x = self.x * 2 on an int64 leaves the run to the instructions, which keep its kind.
    Held doubled = RunSource("push.l 5\n pop.v.l self.100007\n push.v self.100007\n push.i 2\n mul.i.v\n"
                             "pop.v.v self.100007\n push.v self.100007\n ret.v\n");
    EXPECT_EQ(RValue_GetKind(doubled.get()), RVK_INT64);
    EXPECT_EQ(doubled.get()->v64, 10);
}

// isnullish answers for undefined and a null pointer; the null value is not one of them.
TEST_F(Instructions, IsNullishTakesUndefinedAndTheNullPointer) {
    Function_Add(
        "test_null_pointer",
        [](RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
            *result = Make(RVK_PTR);
            result->ptr = nullptr;
        },
        0);
    Function_Add(
        "test_undefined",
        [](RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) { *result = Make(RVK_UNDEFINED); },
        0);
    const struct {
        const char* push;
        int32_t nullish;
    } rows[] = {
        {"call test_undefined 0", 1},
        {"call test_null_pointer 0", 1},
        {"call test_null 0", 0},
        {"push.i 0\n conv.i.v", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.push);
        Held answer = RunSource(std::string(row.push) + "\n isnullish\n ret.b\n");
        EXPECT_EQ(answer.get()->val, row.nullish);
    }
}

// A nested write through an array value (not a reference to a variable): the pushed value is dropped
// when pushac replaces it, so the variable's array gets its count back. Under another owner the write
// copies the array, and the copy already gave the pushed value's count back.
TEST_F(Instructions, NestedWriteThroughAnArrayValueLeavesTheVariable) {
    const struct {
        const char* name;
        bool otherOwner;
    } rows[] = {{"own array", false}, {"array of another self", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RValue outer = Make(RVK_ARRAY);
        outer.arr = RefArray_New();
        RValue inner = Make(RVK_ARRAY);
        inner.arr = RefArray_New();
        RValue one = Real(1);
        EXPECT_TRUE(RValue_ArraySetValue(&inner, &one, global, 0));
        EXPECT_TRUE(RValue_ArraySetValue(&outer, &inner, global, 0));
        RValue_Free(&inner);
        gctest::StoreValue(global, 100010, outer);
        RValue_Free(&outer);
        RValue* slot = global->GetOrCreateSlot(100010);
        RefDynamicArrayOfRValue* const array = slot->arr;
        if (row.otherOwner) array->owner = reinterpret_cast<const void*>(intptr_t{-77});
        ASSERT_EQ(array->refCount, 1);
        RunSource("push.i 9\n conv.i.v\n push.v global.100010\n push.i 0\n pushac\n push.i 0\n popaf\n exit.i\n");
        EXPECT_EQ(slot->arr, array);
        EXPECT_EQ(array->refCount, 1) << "the pushed value's count is given back once";
    }
}

struct FatalRow {
    const char* source;
    const char* message;
};

// A nested write whose last index is script code that grows the outer array, so that its elements
// move, and puts a new array at a[0]: the element reference that pushac made finds a[0] again, and the
// store lands in the array there now. The references are all given back once the run ends.
TEST_F(Instructions, ANestedWriteFindsItsElementAfterTheLastIndexGrewTheArray) {
    Function_Add(
        "test_grow_outer",
        [](RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
            RValue zero = Real(0);
            RValue* a = self->GetOrCreateSlot(100010);
            EXPECT_TRUE(RValue_ArraySetValue(a, &zero, self, 4000));
            RValue fresh = Make(RVK_ARRAY);
            fresh.arr = RefArray_New();
            EXPECT_TRUE(RValue_ArraySetValue(a, &fresh, self, 0));
            RValue_Free(&fresh);
            *result = Real(1);
        },
        0);
    RValue outer = Make(RVK_ARRAY);
    outer.arr = RefArray_New();
    RValue inner = Make(RVK_ARRAY);
    inner.arr = RefArray_New();
    EXPECT_TRUE(RValue_ArraySetValue(&outer, &inner, global, 0));
    RValue_Free(&inner);
    gctest::StoreValue(global, 100010, outer);
    RValue_Free(&outer);
    const struct {
        const char* name;
        const char* reference; // pushes the reference to a[0]
    } rows[] = {{"pushac", "push.v global.100010\n push.i 0\n pushac"},
                {"read for writing", "push.i 0\n push.v global.100010!"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RunSource(std::string("push.i 9\n conv.i.v\n") + row.reference +
                  "\n call test_grow_outer 0\n conv.v.i\n popaf\n exit.i\n");
        const RValue* a = global->GetOrCreateSlot(100010);
        ASSERT_EQ(RValue_GetKind(a), RVK_ARRAY);
        EXPECT_EQ(a->arr->length, 4001);
        const RValue* written = RValue_ArrayGetItem(RValue_ArrayGetItem(a, 0), 1);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->val, 9);
        EXPECT_EQ(VM_ReferenceCount(), 0);
    }
}

// argument0[1] = 9 through an argument read for writing (by slot, and by number with the index popped):
// the store lands in the argument, also when the last index is a script call that grew the stack
// (the argument values move with it).
TEST_F(Instructions, AWriteThroughAnArgumentReadForWritingLandsInTheArgument) {
    const std::string byNumber = "push.v argid." + std::to_string(g_BuiltinVariableCount + 1) + "!";
    const struct {
        const char* name;
        std::string reference; // pushes the reference to argument 0
        bool growing;          // the last index is a call that grows the stack
    } rows[] = {{"slot", "push.i 0x80000000\n push.v arg.0!", false},
                {"number", "push.i 0\n " + byNumber, false},
                {"slot, stack grown", "push.i 0x80000000\n push.v arg.0!", true},
                {"number, stack grown", "push.i 0\n " + byNumber, true}};
    std::string deep;
    for (int i = 0; i < 9000; ++i)
        deep += "push.i 7\n";
    auto script = std::make_unique<CScript>();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string index = row.growing ? "push.i 0\n conv.i.v\n push.i -1\n conv.i.v\n"
                                                " push.v global.100001\n call.v 1\n conv.v.i"
                                              : "push.i 1";
        Load({{"push.i 9\n conv.i.v\n " + row.reference + "\n " + index +
                   "\n popaf\n push.v arg.0\n push.i 1\n pushaf\n ret.v\n",
               4, 1},
              {deep + "push.i 1\n conv.i.v\n ret.v\n", 4, 1}});
        script->code = codes[1].get();
        MethodInGlobal(script.get(), 100001);
        Held written = Run(0, {Real(5)});
        EXPECT_EQ(RValue_GetKind(written.get()), RVK_NUMBER);
        EXPECT_EQ(written.get()->val, 9);
        EXPECT_EQ(VM_ReferenceCount(), 0);
    }
    script->code = nullptr;
}

// a[0] = 9 through a variable read for writing whose last index is script code that removes the
// variable (as variable_struct_remove does) and gives another one its place: the store lands in a, made
// again, and the other variable keeps its value.
TEST_F(Instructions, AWriteThroughAVariableReadForWritingFindsTheVariableAgain) {
    Function_Add(
        "test_remove_a",
        [](RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
            RValue* slot = self->slotMap->Find(100050)->value;
            RValue_FreeAndSetUndefined(slot);
            self->slotMap->Remove(100050);
            ValuePool_Return(slot);
            gctest::StoreValue(self, 100051, Real(5));
            *result = Real(0);
        },
        0);
    gctest::StoreValue(global, 100050, Real(1));
    RunSource("push.i 9\n conv.i.v\n push.i 0x80000000\n push.v global.100050!\n call test_remove_a 0\n"
              " conv.v.i\n popaf\n exit.i\n");
    const RValue* other = global->GetOrCreateSlot(100051);
    EXPECT_EQ(RValue_GetKind(other), RVK_NUMBER);
    EXPECT_EQ(other->val, 5);
    const RValue* a = RValue_ArrayGetItem(global->GetOrCreateSlot(100050), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->val, 9);
    EXPECT_EQ(VM_ReferenceCount(), 0);
}

// Pointer values (ptr(), a buffer's address) name no object and are no element reference: reads,
// stores and the nested-write instructions raise the errors of a target or reference that names
// nothing, and never follow the address. A pointer at a live object still names it.
TEST_F(Instructions, PointerValuesNameOnlyLiveObjects) {
    Function_Add(
        "test_stray",
        [](RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
            *result = Make(RVK_PTR);
            result->ptr = reinterpret_cast<void*>(uintptr_t{100});
        },
        0);
    Function_Add(
        "test_self_pointer",
        [](RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
            *result = Make(RVK_PTR);
            result->ptr = self;
        },
        0);
    vmtest::Strings().push_back("");
    const FatalRow rows[] = {
        {"call test_stray 0\n push.v stack.100901\n ret.v",
         "Variable ptr.<unknown variable>(100901, -2147483648) cannot be resolved."},
        {"push.i 1\n conv.i.v\n call test_stray 0\n pop.v.v stack.100901",
         "Variable ptr.<unknown variable>(100901, -2147483648) cannot be resolved."},
        {"push.i 1\n conv.i.v\n call test_stray 0\n push.v container.100901\n ret.v",
         "Variable ptr.<unknown variable>(100901, -2147483648) cannot be resolved."},
        {"push.i 9\n conv.i.v\n push.i 1\n conv.i.v\n call test_stray 0\n pop.v.v container.100901",
         "Variable ptr[1](100901, -2147483648) cannot be resolved."},
        {"call test_stray 0\n push.i 0\n pushaf", "trying to index a variable which is not an array"},
        {"push.i 9\n conv.i.v\n call test_stray 0\n push.i 0\n popaf", "Array setup incorrect"},
        {"call test_stray 0\n push.i 0\n pushac", "variable is not an array"},
    };
    for (const FatalRow& row : rows) {
        SCOPED_TRACE(row.source);
        const std::string error = ErrorOf([&] { RunSource(std::string(row.source) + "\n exit.i\n"); });
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
    }
    gctest::StoreValue(global, 100012, Real(5));
    Held read = RunSource("call test_self_pointer 0\n push.v stack.100012\n ret.v\n");
    EXPECT_EQ(read.get()->val, 5);
}

// The lenient switch reads undefined through a target that names nothing, but a variable never set is
// still an error; a store with the all target (-3) goes to the targets, as a read with it does.
TEST_F(Instructions, LenientReadsSpareOnlyUnresolvedTargetsAndStoresTakeAll) {
    g_VMLenient = true;
    Held spared = RunSource("call test_unset 0\n push.v stack.100901\n ret.v\n");
    EXPECT_EQ(RValue_GetKind(spared.get()), RVK_UNDEFINED);
    const std::string error = ErrorOf([&] { RunSource("push.v local.3\n ret.v\n exit.i\n"); });
    g_VMLenient = false;
    EXPECT_NE(error.find("not set before reading it."), std::string::npos) << error;

    static int32_t s_target = 0;
    VMInstanceHooks hooks{};
    hooks.setOnTarget = [](int32_t target, int32_t, int32_t, RValue*) {
        s_target = target;
        return true;
    };
    VM_SetInstanceHooks(hooks);
    RunSource("push.i 1\n conv.i.v\n pop.v.v all.100901\n exit.i\n");
    EXPECT_EQ(s_target, -3);
}

TEST_F(Instructions, FatalMessages) {
    // Variables of ids that no test names, so that the messages read "<unknown variable>".
    vmtest::Strings().push_back("");
    const FatalRow rows[] = {
        {"push.l.v local.3\n ret.v", "local variable <unknown variable>(3) not set before reading it."},
        {"push.g.v global.100005\n ret.v",
         "global variable name '<unknown variable>' index (100005) not set before reading it."},
        {"push.b.v builtin.900\n ret.v", "DoPushBuiltin :: variable index is out of range 900 max is 0"},
        {"push.i 1\n conv.i.v\n pop.v.v builtin.600",
         "unable to set built in variable <unknown built-in variable>"},
        {"push.v arg.0x102\n ret.v", "Unable to find any instance for argument scope '1 / 2'"},
        {"push.v local.3\n ret.v", "Variable <unknown_object>.<unknown variable>(3, -2147483648) not "
                                   "set before reading it."},
        {"push.i 1\n conv.i.v\n push.i 0\n pop.v.v self.100903[]\n push.i 9\n push.v self.100903[]\n ret.v",
         "Push :: Execution Error - Variable Index [9] out of range [1] - -1.<unknown variable>(100903,9)"},
        {"push.v 3.100001\n ret.v", "Unable to find any instance for object index '3' name '<undefined>'"},
        {"push.v noone.100001\n ret.v",
         "Unable to find any instance for object index '-4' name '<undefined>'"},
        {"push.v other.100901\n ret.v",
         "Push :: Execution Error - Variable Get -2.<unknown variable>(100901, "
         "-2147483648)"},
        {"push.i 1\n conv.i.v\n pop.d.v local.0", "Pop :: Execution Error - Instruction malformed"},
        {"push.f 1\n pop.v.f local.0", "Pop :: Execution Engine"},
        {"push.i 1\n conv.i.v\n pop.v.v unset.100901", "Pop :: Execution Error - Variable references invalid "
                                                       "object (-14).<unknown variable>"},
        {"push.i 1\n conv.i.v\n push.i -1\n pop.v.v self.100904[]",
         "Pop :: Execution Error - Variable Index [-1] out of range [0] - -1.<unknown variable>(100904,-1)"},
        {"push.i 1\n conv.i.v\n pop.v.v argid.9", "Pop :: Execution Error - Variable set failed "
                                                  "<unknown built-in variable> - read only variable?"},
        {"push.i 1\n push.i 2\n dup.d swap 1 1", "Argument type 0 currently unhandled by DoDup swap mode"},
        {"call test_null 0\n push.i 1\n set.i.v eq\n ret.b", "DoSet :2: Malformed variable"},
        {"push.i 1\n call test_null 0\n set.v.i eq\n ret.b", "DoSet :1: Malformed variable"},
        {"push.i -1\n chkindex", "Array index must be positive"},
        {"push.i 32000\n chkindex", "Array index must be < 32000"},
        {"push.i 1\n conv.i.v\n push.i 2\n conv.i.v\n push.i 0\n popaf", "Array setup incorrect"},
        {"push.i 2\n conv.i.v\n push.i 0\n pushac", "variable is not an array"},
        {"call @@NewKVLArray@@ 0\n push.i 3\n pushaf", "Variable Index [3] out of range [0]"},
        {".word 0xFFFF0005", "Unhandled break instruction 00000005"},
        {".word 0xD9000000\n .word 0\n .word 0", "DoCall :: Execution Engine type error"},
        {"call test_unset 0\n popz.v", "DoPopNull : Could not find variable"},
        {"push.i 1\n dup.v 32767", "Interpreter stack underflow"},
        {"call test_probe 300", "Interpreter stack underflow"},
    };
    for (const FatalRow& row : rows) {
        SCOPED_TRACE(row.source);
        // Reference errors reach the invoker inside the report of an unhandled exception.
        const std::string error = ErrorOf([&] { RunSource(std::string(row.source) + "\n exit.i\n"); });
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
    }
}

// push.b reads a game-wide built-in without a self; an instance built-in needs one, so its id is refused
// before its getter runs.
TEST_F(Instructions, PushBuiltinReadsOnlyGameWideVariables) {
    struct Registry {
        Registry() {
            Variable_BuiltIn_Init();
            Variable_BuiltIn_Add(
                "test_instance_x",
                [](QXObjectBase* self, int32_t, RValue* out) {
                    *out = Real(self->objectKind); // an instance getter reads its self
                    return true;
                },
                nullptr);
            g_InstanceBuiltinCount = g_BuiltinVariableCount;
            Variable_BuiltIn_Add(
                "test_room",
                [](QXObjectBase*, int32_t, RValue* out) {
                    *out = Real(7);
                    return true;
                },
                nullptr);
        }
        ~Registry() { Variable_BuiltIn_Free(); }
    } registry;
    EXPECT_EQ(RunSource("push.b.v builtin.1\n ret.v\n")->val, 7);
    const std::string error = ErrorOf([&] { RunSource("push.b.v builtin.0\n ret.v\n exit.i\n"); });
    EXPECT_NE(error.find("DoPushBuiltin :: variable test_instance_x belongs to an instance"),
              std::string::npos)
        << error;
}

// A store that fails without an index error blames a read-only variable until an error has been
// shown; from then on it gives the last error's text.
TEST_F(Instructions, AFailedStoreGivesTheLastErrorShown) {
    struct LastError {
        ~LastError() {
            g_ErrorOccurred = false;
            RefCountedString_Release(g_ErrorLast);
            g_ErrorLast = nullptr;
        }
    } restore;
    const struct {
        bool occurred;
        const char* last;
        const char* message;
    } rows[] = {
        {false, "old text", "Variable set failed <unknown built-in variable> - read only variable?"},
        {true, "Writing is not allowed here",
         "Variable set failed <unknown built-in variable>. Writing is not "
         "allowed here"},
        {true, "", "Variable set failed <unknown built-in variable>. No error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.last);
        g_ErrorOccurred = row.occurred;
        RValue text = Make(RVK_UNDEFINED);
        RValue_SetString(&text, row.last);
        RefCountedString_Release(g_ErrorLast);
        g_ErrorLast = text.str; // the value's count passes to the error state
        // argument 7 of a code that has none: the store fails
        const std::string error =
            ErrorOf([&] { RunSource("push.i 1\n conv.i.v\n pop.v.v argid.11\n exit.i\n"); });
        EXPECT_NE(error.find(std::string("Pop :: Execution Error - ") + row.message), std::string::npos)
            << error;
    }
}

// Local slots are named by the running code's own entry of the FUNC chunk's code-locals part, not
// by the shared variable tables (where a slot index would name a built-in variable).
TEST_F(Instructions, LocalsAreNamedByTheirCodesTable) {
    const std::vector<CodeLocalsEntry> locals = {{"code0", {"count", "total", "name"}},
                                                 {"code1", {"other_a", "other_b"}}};
    const FatalRow rows[] = {
        {"push.l.v local.2\n ret.v", "local variable name(2) not set before reading it."},
        {"push.v local.1\n ret.v",
         "Variable <unknown_object>.total(1, -2147483648) not set before reading it."},
        // A slot beyond the code's table.
        {"push.l.v local.6\n ret.v", "local variable <unknown variable>(6) not set before reading it."},
    };
    for (const FatalRow& row : rows) {
        SCOPED_TRACE(row.source);
        const std::string error = ErrorOf([&] {
            Load({{std::string(row.source) + "\n exit.i\n"}, {"exit.i"}}, locals);
            Run(0);
        });
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
    }
}

TEST_F(Instructions, ACallOfACompiledScriptRunsItOnTheArguments) {
    static const GameFunctionEntry entry{
        "kvl_Script_double",
        {.script = [](QXObjectBase*, QXObjectBase*, RValue* result, int32_t argc,
                      RValue** args) { *result = Real(argc == 1 ? args[0]->val * 2 : -1); }},
        nullptr};
    auto script = std::make_unique<CScript>();
    script->compiledEntry = &entry;
    MethodInGlobal(script.get(), 100001);
    Held result = RunSource("push.i 21\n conv.i.v\n push.i -1\n conv.i.v\n push.v global.100001\n"
                            "call.v 1\n ret.v\n");
    EXPECT_EQ(result.get()->val, 42) << "the result takes the argument's place";
}

int g_ownedDeleted = 0;
struct Owned : RValueOwnedObject {
    ~Owned() override { ++g_ownedDeleted; }
};

// The swap form of pop moves the top item below the next: 2 - 1, not 1 - 2.
TEST_F(Instructions, TheSwapFormOfPopExchangesTheTopItems) {
    Held result = RunSource("push.i 1\n push.i 2\n pop.e.i 1 0\n sub.i.i\n conv.i.v\n ret.v\n");
    EXPECT_EQ(result.get()->val, 1);
}

// push.i and push.d followed by a conv to a whole value push the number; a jump to the conv converts
// whatever is on top there.
TEST_F(Instructions, PushedConstantsBecomeNumbers) {
    RunSource("push.i 7\n conv.i.v\n push.i 100000\n conv.i.v\n push.d 2.5\n conv.d.v\n push.i -3\n b tail\n"
              "push.i 9\n tail:\n conv.i.v\n call test_probe 4\n ret.v\n");
    ASSERT_EQ(g_seen.size(), 4u);
    const double expected[] = {-3, 2.5, 100000, 7};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_seen[i].kind, RVK_NUMBER) << i;
        EXPECT_EQ(g_seen[i].number, expected[i]) << i;
    }
}

// push.i followed by add, sub, mul or mod .i.v combines a number on top with the constant as the
// operation would; other values, and a jump to the operation, go through the operation itself.
TEST_F(Instructions, AnIntConstantTakenByTheNextOperation) {
    const struct {
        const char* source;
        uint32_t kind;
        double value;
    } rows[] = {
        {"push.d 7.5\n conv.d.v\n push.i 2\n add.i.v", RVK_NUMBER, 9.5},
        {"push.d 7.5\n conv.d.v\n push.i 2\n sub.i.v", RVK_NUMBER, 5.5},
        {"push.d 7.5\n conv.d.v\n push.i -2\n mul.i.v", RVK_NUMBER, -15},
        {"push.d 7.5\n conv.d.v\n push.i 2\n mod.i.v", RVK_NUMBER, 1.5},
        {"push.d 1\n conv.d.v\n push.i 5\n b op\n push.i 9\n op:\n add.i.v", RVK_NUMBER, 6},
        {"push.l 5\n pop.v.l local.0\n push.v local.0\n push.i 2\n mul.i.v", RVK_INT64, 10},
    };
    for (const auto& row : rows) {
        Held answer = RunSource(std::string(row.source) + "\n ret.v\n");
        EXPECT_EQ(RValue_GetKind(answer.get()), row.kind) << row.source;
        const double got = row.kind == RVK_INT64 ? double(answer.get()->v64) : answer.get()->val;
        EXPECT_EQ(got, row.value) << row.source;
    }
    const std::string error =
        ErrorOf([&] { RunSource("push.d 1\n conv.d.v\n push.i 0\n mod.i.v\n ret.v\n exit.i\n"); });
    EXPECT_NE(error.find("DoMod :: Divide by zero"), std::string::npos) << error;
}

// A call whose result popz.v drops releases it; a jump to that popz.v drops whatever is on top there.
TEST_F(Instructions, ADroppedCallResultIsReleased) {
    RValue text = Make(RVK_UNDEFINED);
    RValue_SetString(&text, "shared");
    g_sharedText = &text;
    Held answer =
        RunSource("push.i 5\n conv.i.v\n b drop\n call test_shared 0\n drop:\n popz.v\n"
                  "call test_shared 0\n popz.v\n call test_shared 0\n popz.v\n push.i 3\n conv.i.v\n"
                  "ret.v\n");
    EXPECT_EQ(answer.get()->val, 3) << "the stack is as it was";
    EXPECT_EQ(text.str->refCount, 1) << "both copies were released";
    RValue_Free(&text);
    g_sharedText = nullptr;
}

// An evaluation whose stack cannot grow (the heap refuses the larger block) stops as a silent error.
TEST_F(Instructions, AStackThatCannotGrowStopsASilentEvaluation) {
    static bool heapFails = false;
    Function_Add(
        "test_heap_fails",
        [](RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
            MemoryManager_SetThreadHeapFailure(heapFails);
            *result = Real(0);
        },
        0);
    std::string source = "call test_heap_fails 0\n";
    for (int32_t items = 1; items < 4096; items *= 2) // doubles the items to 64 KB
        source += "dup.v " + std::to_string(items - 1) + "\n";
    const std::vector<uint32_t> words = DataWin_Assemble(source + "push.i 2\n conv.i.v\n ret.v\n").words;
    const auto evaluate = [&](bool failing) {
        Held result;
        g_CodeErrorSeen = false;
        heapFails = failing;
        VM_EvaluateExpression(reinterpret_cast<const uint8_t*>(words.data()),
                              static_cast<int32_t>(words.size() * 4), global, global, result.get(), nullptr);
        MemoryManager_SetThreadHeapFailure(false);
        const bool seen = g_CodeErrorSeen;
        g_CodeErrorSeen = false;
        return std::make_pair(seen, RValue_GetKind(result.get()) == RVK_NUMBER ? result.get()->val : -1.0);
    };
    EXPECT_EQ(evaluate(false), std::make_pair(false, 2.0));
    EXPECT_EQ(evaluate(true), std::make_pair(true, -1.0));
}

// A call of a value that fails with errors muted gives back the callee, the target and the arguments
// and leaves one undefined result in their place.
TEST_F(Instructions, AFailedCallOfAValueLeavesOneUndefinedResult) {
    RValue text = Make(RVK_UNDEFINED);
    RValue_SetString(&text, "12"); // names no instance
    g_sharedText = &text;
    RValue method = Make(RVK_UNDEFINED);
    VM_CreateScriptRef(&method);
    static_cast<CScriptRef*>(method.obj)->nativeEntry = Probe; // native: needs an object as self
    gctest::StoreValue(global, 100012, method);
    RValue empty = Make(RVK_UNDEFINED);
    VM_CreateScriptRef(&empty); // neither script nor native function
    gctest::StoreValue(global, 100013, empty);
    const struct {
        const char* target;
        const char* callee;
        const char* message;
    } rows[] = {
        {"call test_shared 0", "push.v global.100012", "Unable to get object for index 12"},
        {"push.v global.100012", "push.v global.100013", "Invalid callv target #1"},
        {"call test_shared 0", "push.i 99999\n conv.i.v",
         "attempting to call invalid function with script index 99999"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.callee);
        const std::string source = std::string("push.i 5\n conv.i.v\n push.i 7\n conv.i.v\n") + row.target +
                                   "\n" + row.callee + "\n call.v 2\n ret.v\n";
        const std::string error = ErrorOf([&] { RunSource(source); });
        EXPECT_NE(error.find(row.message), std::string::npos) << error;
        MutedErrors muted;
        Held answer = RunSource(source);
        EXPECT_EQ(RValue_GetKind(answer.get()), RVK_UNDEFINED);
        EXPECT_EQ(text.str->refCount, 1) << "the target string was released";
    }
    RValue_Free(&text);
    g_sharedText = nullptr;
}

// A method's bound arguments go before the call's own. A bound array longer than any stack can hold
// is refused with the stack's error; its byte count is not cut to 32 bits (2^28 values would make 0).
TEST_F(Instructions, BoundArgumentsPastTheStackAreRefused) {
    RValue method = Make(RVK_UNDEFINED);
    VM_CreateScriptRef(&method);
    auto* ref = static_cast<CScriptRef*>(method.obj);
    ref->nativeEntry = Probe;
    QXObjectBase* bound = gctest::NewStruct();
    RefDynamicArrayOfRValue* boundArgs = gctest::NewArray(2);
    boundArgs->items[0] = Real(1);
    boundArgs->items[1] = Real(2);
    RValue array = Make(RVK_UNDEFINED);
    array.kind = RVK_ARRAY;
    array.arr = boundArgs;
    bound->AddRValue("[[BoundArgs]]", &array, 0);
    ref->boundSelf = gctest::ObjectValue(bound);
    gctest::StoreValue(global, 100012, method);
    const std::string source = "push.i 7\n conv.i.v\n call test_null 0\n push.v global.100012\n call.v 1\n ret.v\n";
    RunSource(source);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].number, 1);
    EXPECT_EQ(g_seen[2].number, 7);
    // Only the length is read before the refusal: the elements past the two held are never touched.
    g_seen.clear();
    boundArgs->length = 1 << 28;
    const std::string error = ErrorOf([&] { RunSource(source); });
    boundArgs->length = 2;
    EXPECT_NE(error.find("Interpreter stack overflow"), std::string::npos) << error;
    EXPECT_TRUE(g_seen.empty());
}

int32_t g_boundDisposeCalls = 0;
void CountBoundDispose(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    ++g_boundDisposeCalls;
    *result = Real(0);
}

// A method bound to a struct runs with locals whose prototype is that struct; ending them at the
// method's return does not run the struct's dispose method: the struct itself lives on.
TEST_F(Instructions, EndingAMethodsLocalsLeavesItsBoundStructAlone) {
    Load({{"call test_null 0\n push.v global.100012\n call.v 0\n ret.v\n"},
          {"push.i 1\n conv.i.v\n ret.v\n", 0}});
    auto script = std::make_unique<CScript>();
    script->code = codes[1].get();
    RValue method = Make(RVK_UNDEFINED);
    VM_CreateScriptRef(&method);
    auto* ref = static_cast<CScriptRef*>(method.obj);
    ref->script = script.get();
    QXObjectBase* bound = gctest::NewStruct();
    auto* dispose = new CScriptRef();
    dispose->nativeEntry = CountBoundDispose;
    bound->AddObject("dispose", dispose, 0);
    ref->boundSelf = gctest::ObjectValue(bound);
    gctest::StoreValue(global, 100012, method);
    g_boundDisposeCalls = 0;
    Held answer = Run(0);
    EXPECT_EQ(RValue_ToReal(answer.get()), 1);
    EXPECT_EQ(g_boundDisposeCalls, 0);
    script->code = nullptr;
}

// A call's counted arguments are released once after it, its result kept or dropped; the numbers
// beside them, which need nothing, leave the stack as it was.
TEST_F(Instructions, CallArgumentsAreReleasedOnceWhetherTheResultIsKeptOrDropped) {
    RValue text = Make(RVK_UNDEFINED);
    RValue_SetString(&text, "shared");
    RValue_Copy(global->GetOrCreateSlot(100003), &text);
    const std::string call = "push.v global.100003\n push.i 1\n conv.i.v\n push.v global.100003\n"
                             "call test_probe 3\n";
    const struct {
        const char* name;
        std::string tail;
        double answer;
    } rows[] = {{"kept", "ret.v\n", 3}, {"dropped", "popz.v\n push.i 4\n conv.i.v\n ret.v\n", 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int run = 0; run < 3; ++run) {
            g_seen.clear();
            Held answer = RunSource("push.i 9\n conv.i.v\n pop.v.v local.0\n" + call + row.tail);
            EXPECT_EQ(answer.get()->val, row.answer);
            ASSERT_EQ(g_seen.size(), 3u);
            EXPECT_EQ(g_seen[0].refCount, 4) << "the test's copy, the variable and the two arguments";
            EXPECT_EQ(g_seen[1].number, 1);
        }
        EXPECT_EQ(text.str->refCount, 2) << "the variable and the test's own copy";
    }
    RValue_FreeAndSetUndefined(global->GetOrCreateSlot(100003));
    EXPECT_EQ(text.str->refCount, 1);
    RValue_Free(&text);
}

TEST_F(Instructions, ABuiltinCallReleasesArgumentsByTheReleaseRule) {
    RValue owned = Make(RVK_PTR);
    owned.ptr = new Owned;
    owned.flags = RVF_OWNED;
    *global->GetOrCreateSlot(100001) = owned;
    g_ownedDeleted = 0;
    RunSource("push.v global.100001\n call test_probe 1\n ret.v\n");
    EXPECT_EQ(g_ownedDeleted, 0) << "the variable still holds it";
    RValue_Free(global->GetOrCreateSlot(100001));
    EXPECT_EQ(g_ownedDeleted, 1);
}

int g_fourCalls = 0;
// Takes four numbers and answers their sum.
void TakesFour(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    ++g_fourCalls;
    double sum = 0;
    for (int32_t i = 0; i < 4; ++i)
        sum += RValue_ToReal(&args[i]);
    RValue_SetReal(result, sum);
}

// A built-in reached other than by a call word checked at load (a callee value naming it, a method over
// it, call 499999 with its id, a compiled call of its method, a callback through the function-object
// call) and given fewer arguments than it takes (in blocks of exactly that many values where the path
// takes a block) raises its wrong-number error and is not called.
TEST_F(Instructions, ABuiltinGivenFewerArgumentsThanItTakesIsCalledOnNoPath) {
    Function_Add("test_four", TakesFour, 4);
    Type_AddFunctions();
    const std::string four = std::to_string(Function_FindBuiltin("test_four"));
    Held method;
    RValue made[2] = {Make(RVK_UNDEFINED), Real(Function_FindBuiltin("test_four"))};
    BuiltinByName("method")(method.get(), nullptr, nullptr, 2, made);
    gctest::StoreValue(global, 100014, *method.get());
    gctest::StoreValue(global, 100015, gctest::ObjectValue(global)); // the calls' target
    // count numbers pushed as arguments: 1, 2, ...
    const auto pushes = [](int32_t count) {
        std::string source;
        for (int32_t i = 0; i < count; ++i)
            source += "push.i " + std::to_string(i + 1) + "\n conv.i.v\n";
        return source;
    };
    const auto callValue = [&](const std::string& callee, int32_t count) {
        return RunSource(pushes(count) + "push.v global.100015\n" + callee + "\n call.v " +
                         std::to_string(count) + "\n ret.v\n");
    };
    const struct {
        const char* name;
        std::function<Held(int32_t count)> call;
    } paths[] = {
        {"call.v of a number naming it",
         [&](int32_t count) { return callValue("push.i " + four + "\n conv.i.v", count); }},
        {"call.v of its method", [&](int32_t count) { return callValue("push.v global.100014", count); }},
        {"call 499999 with its id",
         [&](int32_t count) {
             return RunSource(pushes(count) + "push.i " + four + "\n conv.i.v\n call 499999 " +
                              std::to_string(count + 1) + "\n ret.v\n");
         }},
        {"VM_CallMethodValue of its method",
         [&](int32_t count) {
             std::unique_ptr<RValue[]> values(new RValue[count]);
             std::unique_ptr<RValue*[]> pointers(new RValue*[count]);
             for (int32_t i = 0; i < count; ++i)
                 values[i] = Real(i + 1), pointers[i] = &values[i];
             Held result;
             VM_CallMethodValue(global, global, result.get(), count, method.get(), pointers.get());
             return result;
         }},
        {"Script_CallFunctionObject of its method (a callback)",
         [&](int32_t count) {
             std::unique_ptr<RValue[]> values(new RValue[count]);
             for (int32_t i = 0; i < count; ++i)
                 values[i] = Real(i + 1);
             Held result;
             Script_CallFunctionObject(global, global, result.get(), static_cast<CScriptRef*>(method->obj),
                                       count, values.get());
             return result;
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        g_fourCalls = 0;
        for (const int32_t count : {0, 2, 3}) {
            SCOPED_TRACE(count);
            EXPECT_EQ(ErrorOf([&] { path.call(count); }), "test_four() - wrong number of arguments");
            MutedErrors muted;
            EXPECT_EQ(RValue_GetKind(path.call(count).get()), RVK_UNDEFINED);
        }
        EXPECT_EQ(g_fourCalls, 0);
        EXPECT_EQ(path.call(4).get()->val, 10) << "four arguments reach it";
        EXPECT_EQ(g_fourCalls, 1);
    }
}

} // namespace
