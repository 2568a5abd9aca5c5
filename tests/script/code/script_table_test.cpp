/*
 * Loads a script table from a game file, links it to compiled functions and checks lookup,
 * preparation, calls and name queries. LoadScripts writes the chunks and sets the compiled table;
 * Script_Prepare then links the scripts and runs the global initialisers, and it has to come
 * before a script is called. The compiled functions are instances of one template that log their
 * arguments in s_scriptTableCalls and return a number telling them apart. Other tests refuse
 * memory during a load or a link and check that the table is left consistent.
 */
#include "script/code/script_table.h"

#include "base/memory/memory_manager.h"
#include "datawin/list_chunks.h"
#include "instance/instances/run_pending.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_string.h"
#include "runtime/values/script_ref.h"
#include "script/builtins/script_builtins.h"
#include "script/code_world.h"
#include "script/vm/vm_exec.h"
#include "support/byte_code_scripts.h"
#include "support/gc_test_world.h"
#include "support/heap_countdown.h"
#include "support/next_refusal.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

using testvalues::ErrorOf;

namespace {

// Every call of a compiled script: its name, self, other and argument numbers.
struct ScriptTableCall {
    // The name is built from the template number, such as "script1", and is not the name in the
    // script table.
    std::string script;
    QXObjectBase* self;
    QXObjectBase* other;
    std::vector<double> arguments;
    int32_t currentArgumentCount; // the interpreter's, which argument_count reads
};
// Script_Prepare runs initialisers that are logged here too, so the tests that count later calls
// clear the log after preparing.
std::vector<ScriptTableCall> s_scriptTableCalls;

// Set by the initialiser that ends the game; Script_Prepare asks it.
bool g_GameEnded = false;
// Passed to Script_Prepare as the question whether to stop; it reads the flag that Script<4> sets.
bool GameEnded() {
    return g_GameEnded;
}

// Each N gives a function with its own address, which the lookup by code relies on, and its own
// result: Script<1> returns 101. An argument that is not a number is logged as -999, so it still
// takes its place in the list.
template <int N>
void Script(QXObjectBase* self, QXObjectBase* other, RValue* result, int32_t argc, RValue** args) {
    ScriptTableCall call{"script" + std::to_string(N), self, other, {}, g_VMArgumentCount};
    for (int32_t i = 0; i < argc; ++i)
        call.arguments.push_back(RValue_GetKind(args[i]) == RVK_NUMBER ? args[i]->val : -999);
    s_scriptTableCalls.push_back(call);
    result->kind = RVK_NUMBER;
    result->val = 100 + N;
    if (N == 4) g_GameEnded = true; // this initialiser ends the game
}

// The position here is the code index that the script and initialiser chunks refer to. Slot 3 of
// the script table has code 2, so it runs Script<2>. Reordering the entries changes which function
// each script gets.
GameFunctionEntry kScriptTableEntries[] = {
    {"kvl_Script_alpha", {.script = &Script<0>}, nullptr},
    {"kvl_Script_beta", {.script = &Script<1>}, nullptr},
    {"kvl_Script_alpha2", {.script = &Script<2>}, nullptr},
    {"kvl_GlobalScript_init", {.script = &Script<3>}, nullptr},
    {"kvl_GlobalScript_quit", {.script = &Script<4>}, nullptr},
};

// A built-in receives its arguments as an array of values, whereas a compiled script gets an array
// of pointers. The factor of ten shows that the argument arrived: 4 gives 40.
void BuiltinEcho(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    result->kind = RVK_NUMBER;
    result->val = argc > 0 ? args[0].val * 10 : -1;
}

// Sets up the world, empty variable tables and a function table holding echo alone, but loads no
// scripts. A test calls LoadScripts itself or builds its own table.
class Scripts : public gctest::World {
  protected:
    void SetUp() override {
        World::SetUp();
        s_scriptTableCalls.clear();
        g_GameEnded = false;
        Code_Variable_InitTables(0, 0);
        Function_FreeTable(); // echo is built-in 0 whatever earlier tests registered
        Function_Add("echo", BuiltinEcho, 1);
    }
    // The scripts and tables are freed while the world still exists, and the base class is torn
    // down last. The flag is reset because an initialiser may have set it.
    void TearDown() override {
        Script_Free();
        Function_FreeTable();
        Code_Variable_FreeTables();
        codeworld::UnloadGame();
        g_GameEnded = false;
        World::TearDown();
    }

    // Scripts alpha (stored with the prefix), an empty slot, beta, and alpha again (without it);
    // global initialisers init, quit and init.
    void LoadScripts() {
        // Five default code entries match the five compiled functions, so codes 0 to 4 used by the
        // scripts and initialisers are in range.
        ASSERT_TRUE(codeworld::LoadGame(17, std::vector<CodeEntryInfo>(5), [](CDataWinWriter& w) {
            DataWin_WriteScripts(w, {{"kvl_Script_alpha", 0}, {"", 0}, {"beta", 1}, {"alpha", 2}});
            DataWin_WriteCodeIds(w, "GLOB", {3, 4, 3});
        }));
        // The compiled table is set before the chunks are processed, and the count must agree with
        // the number of entries in it.
        g_CompiledCodeTable = kScriptTableEntries;
        g_CompiledCodeCount = 5;
        ASSERT_TRUE(LoadGameData_ProcessChunks(*g_GameData.image));
        ASSERT_EQ(Script_Count(), 4);
    }

    // Calls a built-in the way a script would, with global as both self and other. The result
    // starts as undefined, so a number read from it was put there by the built-in.
    RValue ScriptTableCall(BuiltinFunctionPtr builtin, std::vector<RValue> args) {
        RValue result{};
        result.kind = RVK_UNDEFINED;
        builtin(&result, global, global, static_cast<int32_t>(args.size()), args.data());
        return result;
    }

    static RValue Number(double x) {
        RValue value{};
        value.kind = RVK_NUMBER;
        value.val = x;
        return value;
    }
};

TEST_F(Scripts, NamesAndIdsFromTheScriptChunk) {
    LoadScripts();
    // An id is 100000 plus the slot. Slot 0 answers to "alpha" as well, with its prefix taken off,
    // but slot 3 comes later and gives 100003.
    EXPECT_EQ(Script_FindByName("alpha"), 100003) << "the later of two matching slots wins";
    EXPECT_EQ(Script_FindByName("kvl_Script_alpha"), 100000);
    EXPECT_EQ(Script_FindByName("beta"), 100002);
    EXPECT_EQ(Script_FindIndexByName("alpha"), 3);
    EXPECT_EQ(Script_FindIndexByName("gamma"), -1);
    EXPECT_STREQ(Script_GetName(100000), "alpha");
    // A bare slot number is accepted as well as a full id: 2 and 100002 both mean beta.
    EXPECT_STREQ(Script_GetName(2), "beta");
    EXPECT_STREQ(Script_GetName(100001), "<undefined>");
    EXPECT_STREQ(Script_GetName(-1), "<undefined>");
    EXPECT_TRUE(Script_Exists(100002));
    EXPECT_TRUE(Script_Exists(0));
    EXPECT_FALSE(Script_Exists(1));
    // The table has slots 0 to 3, so 100004 is the first id past its end.
    EXPECT_FALSE(Script_Exists(100004));
}

// Each request of a load refused in turn: a script is in the table with its name or not at all.
TEST_F(Scripts, ARefusedLoadLeavesNoScriptWithoutItsName) {
    // The list (two records), the records (name offset, code index), then the names.
    const std::vector<uint8_t> bytes = {2,   0,   0,   0,   12,  0,   0,   0,   20,  0, 0, 0, 28,
                                        0,   0,   0,   0,   0,   0,   0,   34,  0,   0, 0, 1, 0,
                                        0,   0,   'a', 'l', 'p', 'h', 'a', 0,   'b', 'e', 't', 'a', 0};
    // The list at 0 names records at 12 and 20. Their name offsets are 28 and 34, since "alpha"
    // with its closing zero takes 6 bytes.
    const DataImage image{bytes.data(), bytes.size()};
    const char* const names[] = {"alpha", "beta"};
    // Either answer is sound under a refusal: the check is of the table the load leaves.
    heapcountdown::EachSingleRefusal([&] { (void)Script_Load(image, 0, bytes.size()); },
                                     [&](bool) {
                                         for (int32_t i = 0; i < Script_Count(); ++i) {
                                             // A null slot is an accepted outcome of a refusal; a
                                             // script that is present must carry the right name.
                                             if (Script_GetByIndex(i) != nullptr) {
                                                 EXPECT_STREQ(Script_GetName(i), names[i]);
                                             }
                                         }
                                     });
    // The load has run several times by now. A count of 2 shows that a load replaces the table and
    // does not append to it.
    EXPECT_EQ(Script_Count(), 2);
}

TEST_F(Scripts, PrepareLinksAndRunsGlobalInitialisersUntilTheGameEnds) {
    LoadScripts();
    // An initialiser that ends the game does not make the preparation fail: the answer is still
    // true.
    ASSERT_TRUE(Script_Prepare(GameEnded));
    EXPECT_EQ(Script_GetByIndex(2)->compiledEntry, &kScriptTableEntries[1]);
    EXPECT_EQ(Script_FindByCode(reinterpret_cast<const void*>(&Script<1>)), Script_GetByIndex(2));
    // Script<4> is known as an initialiser but belongs to no slot of the script table, so the
    // lookup finds nothing.
    EXPECT_EQ(Script_FindByCode(reinterpret_cast<const void*>(&Script<4>)), nullptr);

    ASSERT_EQ(s_scriptTableCalls.size(), 2u) << "the second initialiser ends the game, the third never runs";
    EXPECT_EQ(s_scriptTableCalls[0].script, "script3");
    EXPECT_EQ(s_scriptTableCalls[0].self, global);
    EXPECT_EQ(s_scriptTableCalls[0].other, global);
    EXPECT_EQ(s_scriptTableCalls[1].script, "script4");
    // The count covers the whole list, including the initialiser that was not reached; its entry
    // is null.
    EXPECT_EQ(Script_GlobalInitCount(), 3);
    EXPECT_NE(Script_GetGlobalInit(1), nullptr);
    EXPECT_EQ(Script_GetGlobalInit(2), nullptr);
}

// A script linked again whose new code record is refused, the refusal raised as a game raises it, keeps
// the record it had: none is freed while the script still names it.
TEST_F(Scripts, ALinkRefusedItsNewCodeKeepsTheOld) {
    ByteCodeScripts scripts({"push.i 1\n conv.i.v\n ret.v\n"});
    ASSERT_TRUE(scripts.Loaded());
    CScript* script = Script_GetByIndex(0);
    CCode* linked = script->code;
    ASSERT_NE(linked, nullptr);
    {
        // The refusal is limited to this block, so the checks after it run with a normal heap.
        const ScopedNextRefusal refusal(ScopedNextRefusal::Answer::Raised);
        EXPECT_THROW((void)script->Link(), std::bad_alloc);
    }
    EXPECT_EQ(script->code, linked);
    // Reading the index goes through the old pointer, so the record has to be alive and not merely
    // still named.
    EXPECT_EQ(script->code->index, 0);
}

TEST_F(Scripts, LinkingWithoutAnyCodeFailsThePreparation) {
    CDataWinWriter writer;
    DataWin_WriteScripts(writer, {{"alpha", 0}});
    std::unique_ptr<CDataImage> image = DataWin_ToImage(writer.Finish());
    // This range is a starting value, replaced once the loop finds the SCPT chunk. A chunk is a
    // four-byte name, a four-byte length and the body, so the step is 8 plus the length. The walk
    // begins at 8, behind the header of the whole file.
    CDataReader body = image->Range(8, image->Size());
    for (uint32_t at = 8; at + 8 <= image->Size(); at += 8 + image->U32At(at + 4))
        if (std::memcmp(image->Bytes() + at, "SCPT", 4) == 0)
            body = image->Range(at + 8, at + 8 + image->U32At(at + 4));
    ASSERT_TRUE(Script_Load(image->View(), body.Begin(), body.Remaining()));
    bool prepared = true;
    // The text ends after the line break because there is no current error text yet.
    EXPECT_EQ(ErrorOf([&] { prepared = Script_Prepare(GameEnded); }), "COMPILATION ERROR in Script: alpha\n");
    // The second line is the current error text.
    g_ErrorLast = static_cast<RefCountedString*>(
        MemoryManager_Alloc(sizeof(RefCountedString), __FILE__, __LINE__, true));
    RefCountedString_Create(g_ErrorLast, "no code to link");
    EXPECT_EQ(ErrorOf([&] { prepared = Script_Prepare(GameEnded); }),
              "COMPILATION ERROR in Script: alpha\nno code to link");
    // The string is released and the pointer cleared, so that later checks do not pick up this
    // text.
    RefCountedString_Release(g_ErrorLast);
    g_ErrorLast = nullptr;
    // With errors muted Script_Prepare comes back normally, and its false answer can be checked.
    testvalues::MutedErrors muted;
    EXPECT_FALSE(Script_Prepare(GameEnded));
    // The image is local to this test and is gone before TearDown, so the table loaded from it is
    // freed here.
    Script_Free();
}

TEST_F(Scripts, PerformPassesArgumentsToTheCompiledScript) {
    LoadScripts();
    ASSERT_TRUE(Script_Prepare(GameEnded));
    s_scriptTableCalls.clear();
    std::vector<RValue> values = {Number(1), Number(2)};
    const ScriptArguments arguments{2, values.data()};
    RValue result{};
    result.kind = RVK_UNDEFINED;
    // Slot 2 holds code 1, so beta runs Script<1>. Of the five calls, the two aimed at an empty
    // slot and past the end return false and log nothing, which leaves three log entries.
    EXPECT_TRUE(Script_Perform(100002, global, nullptr, 2, &result, &arguments));
    EXPECT_TRUE(Script_Perform(0, global, nullptr, 0, &result, &arguments));
    EXPECT_FALSE(Script_Perform(1, global, nullptr, 0, &result, &arguments));
    EXPECT_FALSE(Script_Perform(100009, global, nullptr, 0, &result, &arguments));
    EXPECT_TRUE(Script_Perform(0, global, nullptr, 3, &result, nullptr)) << "no holder: no arguments";
    ASSERT_EQ(s_scriptTableCalls.size(), 3u);
    EXPECT_EQ(s_scriptTableCalls[0].script, "script1");
    EXPECT_EQ(s_scriptTableCalls[0].arguments, (std::vector<double>{1, 2}));
    EXPECT_EQ(s_scriptTableCalls[0].currentArgumentCount, 2) << "the script's arguments are the current ones";
    EXPECT_EQ(s_scriptTableCalls[1].script, "script0");
    EXPECT_TRUE(s_scriptTableCalls[2].arguments.empty());
    EXPECT_EQ(s_scriptTableCalls[2].currentArgumentCount, 0);
    EXPECT_EQ(g_VMArgumentCount, 0) << "restored after the call";
    // The last call that ran was for slot 0, and Script<0> returns 100.
    EXPECT_EQ(result.val, 100);
}

TEST_F(Scripts, ScriptExecuteCallsScriptsAndBuiltinsById) {
    LoadScripts();
    ASSERT_TRUE(Script_Prepare(GameEnded));
    s_scriptTableCalls.clear();
    RValue result = ScriptTableCall(F_ScriptExecute, {Number(100002)});
    EXPECT_EQ(result.val, 101);
    ASSERT_EQ(s_scriptTableCalls.size(), 1u);
    EXPECT_TRUE(s_scriptTableCalls[0].arguments.empty()) << "only the id: no arguments";
    ScriptTableCall(F_ScriptExecute, {Number(100000), Number(7), Number(8)});
    EXPECT_EQ(s_scriptTableCalls[1].arguments, (std::vector<double>{7, 8}));
    // Here a small id means a built-in, unlike in Script_Perform, where 0 is the first script.
    EXPECT_EQ(ScriptTableCall(F_ScriptExecute, {Number(0), Number(4)}).val, 40) << "id 0 is the first built-in";
    EXPECT_EQ(ErrorOf([&] { ScriptTableCall(F_ScriptExecute, {Number(0)}); }), "echo() - wrong number of arguments")
        << "a built-in is not called with fewer arguments than it takes";
    EXPECT_EQ(ErrorOf([&] { ScriptTableCall(F_ScriptExecute, {Number(100001)}); }),
              "Trying to execute non-existing script.");
    // 90000 is below the script ids and above the registered built-ins, so it names nothing.
    EXPECT_EQ(ErrorOf([&] { ScriptTableCall(F_ScriptExecute, {Number(90000)}); }),
              "Trying to execute non-existing script.");
    EXPECT_EQ(ErrorOf([&] { ScriptTableCall(F_ScriptExecute, {}); }), "Trying to execute non-existing script.");
}

TEST_F(Scripts, ScriptExecuteExtTakesASliceOfTheArray) {
    LoadScripts();
    ASSERT_TRUE(Script_Prepare(GameEnded));
    RValue array{};
    array.kind = RVK_ARRAY;
    array.arr = RefArray_New();
    for (int i = 0; i < 5; ++i) {
        RValue element = Number(i * 11);
        EXPECT_TRUE(RValue_ArraySetValue(&array, &element, global, i));
    }
    // Storing the array on global adds a second reference beside the local one.
    gctest::StoreValue(global, 1, array);
    // The extra arguments are a start offset and a count. For the five elements 0, 11, 22, 33, 44,
    // offset 1 with count 2 passes 11 and 22. Offset 5, right at the end, is allowed and passes
    // nothing, as does a negative count.
    const struct {
        std::vector<RValue> extra;
        std::vector<double> passed;
    } cases[] = {
        {{}, {0, 11, 22, 33, 44}},          {{Number(3)}, {33, 44}},       {{Number(5)}, {}},
        {{Number(1), Number(2)}, {11, 22}}, {{Number(1), Number(-3)}, {}},
    };
    for (const auto& c : cases) {
        s_scriptTableCalls.clear();
        std::vector<RValue> args = {Number(100002), array};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ScriptTableCall(F_ScriptExecuteExt, args);
        ASSERT_EQ(s_scriptTableCalls.size(), 1u);
        EXPECT_EQ(s_scriptTableCalls[0].arguments, c.passed);
    }
    EXPECT_EQ(ErrorOf([&] {
                  ScriptTableCall(F_ScriptExecuteExt, {Number(100002), array, Number(6)});
              }),
              "array base offset 6 is out of range 0..5");
    EXPECT_EQ(ErrorOf([&] {
                  ScriptTableCall(F_ScriptExecuteExt, {Number(100002), Number(1)});
              }),
              "script_execute_ext : argument 2 is not an array");
    // The two references are the local value and the one stored on global, the same as before the
    // calls.
    EXPECT_EQ(array.arr->refCount, 2) << "the temporary copies are released";
    RValue_Free(&array);
}

TEST_F(Scripts, ScriptExecuteExtPassesMillionsOfElements) {
    LoadScripts();
    ASSERT_TRUE(Script_Prepare(GameEnded));
    // With pointers of 8 bytes the argument list takes 16 million bytes, so it has to live on the
    // heap.
    constexpr int32_t kCount = 2000000; // more pointers than a thread stack holds
    RValue array{};
    array.kind = RVK_ARRAY;
    array.arr = RefArray_New();
    RValue last = Number(kCount - 1);
    // Setting the last index alone stretches the array to its full length without two million
    // separate calls.
    EXPECT_TRUE(RValue_ArraySetValue(&array, &last, global, kCount - 1));
    gctest::StoreValue(global, 1, array);
    s_scriptTableCalls.clear();
    ScriptTableCall(F_ScriptExecuteExt, {Number(100002), array});
    ASSERT_EQ(s_scriptTableCalls.size(), 1u);
    ASSERT_EQ(s_scriptTableCalls[0].arguments.size(), static_cast<size_t>(kCount));
    EXPECT_EQ(s_scriptTableCalls[0].arguments.back(), kCount - 1);
    RValue_Free(&array);
}

TEST_F(Scripts, ExistsAndGetName) {
    LoadScripts();
    ASSERT_TRUE(Script_Prepare(GameEnded));
    // A fractional id is accepted. Slots 2 and 3 both hold scripts, so this case does not tell
    // rounding down from rounding up.
    EXPECT_EQ(ScriptTableCall(F_ScriptExists, {Number(100002.7)}).val, 1);
    EXPECT_EQ(ScriptTableCall(F_ScriptExists, {Number(100001)}).val, 0);

    const struct {
        double id;
        const char* name;
    } names[] = {
        {100000, "alpha"}, {-1, "<undefined>"}, {0, "echo"}, {99999, "<unknown>"}, {100001, "<undefined>"}};
    // An id that falls between the built-ins and the scripts reads "<unknown>", while a negative
    // id and an empty script slot read "<undefined>".
    for (const auto& c : names) {
        RValue result = ScriptTableCall(F_ScriptGetName, {Number(c.id)});
        EXPECT_STREQ(RValue_StringOrEmpty(&result), c.name) << c.id;
        RValue_Free(&result);
    }

    auto* method = new CScriptRef();
    // The method carries just the native function. The name comes from finding the slot linked to
    // that function, so Script_Prepare must have run.
    method->nativeArrayEntry = &Script<1>;
    RValue methodValue = gctest::ObjectValue(method);
    gctest::StoreValue(global, 2, methodValue);
    RValue result = ScriptTableCall(F_ScriptGetName, {methodValue});
    EXPECT_STREQ(RValue_StringOrEmpty(&result), "beta");
    EXPECT_STREQ(method->functionName, "beta") << "the name is cached in the method";
    RValue_Free(&result);
}

} // namespace
