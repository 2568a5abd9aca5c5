// Extension packages read from EXTN fixtures and set up: native functions defined through the test
// library, script files skipped, the engine's own packages left alone, the initialiser and the
// initialisation functions, and the options as scripts read them.
#include "extension_folder.h"
#include "script/code_world.h"

#include "builtins/digests/base64.h"
#include "datawin/extension_chunk.h"
#include "datawin/list_chunks.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "script/builtins/extension_option_builtins.h"
#include "script/extensions/extension_call.h"
#include "script/extensions/extension_options.h"
#include "script/extensions/extension_package.h"
#include "script/extensions/extension_setup.h"
#include "script/code/script_table.h"
#include "support/builtin_by_name.h"
#include "support/gc_test_world.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using testvalues::Held;

namespace {

// Counts the runs of InitScript, the one sign the tests have that a package's initialisation
// script was called. SetUp resets it, so each test reads its own runs only.
int g_InitRuns = 0;

// The native body behind the script "kvl_Script_engine_init". It answers 1 and touches no game
// state, so the counter alone shows that it ran.
void InitScript(QXObjectBase*, QXObjectBase*, RValue* result, int32_t, RValue**) {
    ++g_InitRuns;
    RValue_SetReal(result, 1);
}

// Its single entry pairs with code index 0 in the script list that Load writes, and with the
// g_CompiledCodeCount of 1 set there. A further script needs its entry here, its record in the
// list and a higher count together. The array is static because g_CompiledCodeTable keeps pointing
// at it after Load returns.
GameFunctionEntry Table[] = {
    {"kvl_Script_engine_init", {.script = &InitScript}, nullptr},
};

std::string Base64(const std::string& text) {
    // Room for the encoded text and its terminator. "True" has 4 characters: 4 * 4 / 3 + 8 gives
    // 13 bytes, and its encoding takes 8 plus the terminator.
    std::string out(text.size() * 4 / 3 + 8, '\0');
    Base64_Encode(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()),
                  out.data(), static_cast<int64_t>(out.size()));
    // Going through c_str() cuts the string at the first zero byte, which drops the unused end of
    // the buffer. Base64 text holds no zero byte itself.
    return out.c_str();
}

// Describes one function of a package file. The external name is what the library exports and
// falls back to the script-side name when none is given. Of the kinds, 2 stands for a number and 1
// for a text in the calls made here.
ExtensionFunctionInfo Function(const char* name, int32_t id, std::vector<int32_t> kinds,
                               const char* external = nullptr) {
    return {name, id, 12, 2, external != nullptr ? external : name, std::move(kinds)};
}

// Every test builds its packages, hands them to Load and then calls by id, by name or through
// built-ins. The packages, scripts, functions and variables are global tables, so TearDown empties
// them all before the base world goes.
class ExtensionSetup : public gctest::World {
  protected:
    void SetUp() override {
        World::SetUp();
        g_InitRuns = 0;
        Code_Variable_InitTables(0, 0);
        // The option built-ins have to be registered for each test again, as TearDown frees the
        // function table that CallBuiltin reads.
        Extension_InitOptionFunctions();
    }
    void TearDown() override {
        Extension_FreeSetup();
        Extension_FreePackages();
        Script_Free();
        Function_FreeTable();
        Code_Variable_FreeTables();
        codeworld::UnloadGame();
        World::TearDown();
    }

    // Reads the packages through the header pass (which sets them up), then the rest of the file.
    void Load(const std::vector<ExtensionPackageInfo>& packages) {
        // The one code entry is the target of the script record's code index 0.
        ASSERT_TRUE(codeworld::LoadGame(17, std::vector<CodeEntryInfo>(1), [&](CDataWinWriter& w) {
            DataWin_WriteExtensions(w, packages);
            DataWin_WriteScripts(w, {{"kvl_Script_engine_init", 0}});
        }));
        // The compiled table is in place before the chunks are processed and the scripts prepared,
        // so that both steps already see it.
        g_CompiledCodeTable = Table;
        g_CompiledCodeCount = 1;
        ASSERT_TRUE(LoadGameData_ProcessChunks(*g_GameData.image));
        ASSERT_TRUE(Script_Prepare([] { return false; }));
    }

    static Held Call(int32_t id, std::vector<RValue> args) {
        // The result starts at -7, a value no test expects, so a callee that claims success
        // without writing a result is noticed.
        Held result = Held(testvalues::Real(-7));
        const bool called = Extension_CallById(nullptr, nullptr, id, static_cast<int32_t>(args.size()),
                                               args.data(), result.get());
        // Turns "no such function" into undefined. The tests can then tell an unknown id from a
        // function that is known but could not be found in its library, which answers 0.
        if (!called) RValue_SetUndefined(result.get());
        return result;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the library files
    // exist for as long as the packages are set up.
    ExtensionFolder folder;
};

// The library really exports add2, so the count of 0 comes from the owner and not from a failed
// lookup. The initialisation name "engine_init" is still resolved, to the script
// "kvl_Script_engine_init".
TEST_F(ExtensionSetup, EngineOwnedPackagesDefineNothingButRunTheirInitScript) {
    ExtensionFileInfo library;
    library.fileName = "test_extension.so";
    library.initFunction = "engine_init";
    library.functions = {Function("add2", 0, {2, 2})};
    ExtensionPackageInfo engine;
    engine.owner = kEnginePackageOwner;
    engine.name = "Engine";
    engine.files = {library};
    Load({engine});
    EXPECT_EQ(DLL_FunctionCount(), 0);
    EXPECT_EQ(RValue_GetKind(Call(0, {testvalues::Real(1), testvalues::Real(2)}).get()), RVK_UNDEFINED);
    EXPECT_TRUE(Extension_Initialize());
    EXPECT_EQ(g_InitRuns, 1);
}

TEST_F(ExtensionSetup, NativeLibrariesAreSetUpAndScriptFilesSkipped) {
    ExtensionFileInfo helpers;
    helpers.fileName = "helpers.kvl";
    helpers.functions = {Function("helper", 0, {2})};
    ExtensionFileInfo more;
    more.fileName = "more.kvlx";
    more.functions = {Function("more_helper", 1, {2})};
    ExtensionFileInfo library;
    library.fileName = "test_extension.so";
    // "sum" is exported as add2, so a working call shows that the external name is used. "no_such"
    // is not exported at all.
    library.functions = {Function("sum", 2, {2, 2}, "add2"), Function("missing", 3, {2, 1}, "no_such"),
                         Function("init_size", 4, {})};
    ExtensionPackageInfo package;
    package.owner = "Studio";
    package.name = "Tools";
    package.files = {helpers, more, library};
    Load({package});

    for (int32_t id : {0, 1})
        EXPECT_EQ(RValue_GetKind(Call(id, {testvalues::Real(1)}).get()), RVK_UNDEFINED)
            << "script file function " << id;
    EXPECT_EQ(Call(2, {testvalues::Real(2), testvalues::Real(3)}).get()->val, 5);
    Held text = Held::Text("x");
    EXPECT_EQ(Call(3, {testvalues::Real(2), *text.get()}).get()->val, 0)
        << "a missing export alone answers 0";
    EXPECT_EQ(Call(4, {}).get()->val, 792) << "the initialiser got the table and its size";
    // No file declares id 5, so the call is not made, unlike id 3 just above.
    EXPECT_EQ(RValue_GetKind(Call(5, {}).get()), RVK_UNDEFINED);

    Held result = Held(testvalues::Real(-1));
    RValue two = testvalues::Real(20), three = testvalues::Real(22);
    RValue* args[] = {&two, &three};
    // This entry point takes pointers to the arguments and the id with the extension base added,
    // where Extension_CallById takes a plain array and the bare id.
    Extension_CallFunction(nullptr, nullptr, result.get(), 2, FUNCTION_ID_EXTENSION_BASE + 2, args);
    EXPECT_EQ(result.get()->val, 42) << "compiled code's entry point reaches the same function";
}

TEST_F(ExtensionSetup, AMissingInitialisationFunctionStopsTheGameStart) {
    ExtensionFileInfo library;
    library.fileName = "test_extension.so";
    library.initFunction = "nowhere";
    ExtensionPackageInfo package;
    package.owner = "Studio";
    package.name = "Broken";
    package.files = {library};
    // Loading still succeeds here; the missing function only matters once Extension_Initialize
    // looks for it.
    Load({package});
    EXPECT_EQ(testvalues::ErrorOf([] { Extension_Initialize(); }),
              "Could not locate initialization function nowhere");
    // Run a second time with errors muted: the first call checks the message, this one the
    // returned value.
    testvalues::MutedErrors muted;
    EXPECT_FALSE(Extension_Initialize());
}

TEST_F(ExtensionSetup, OptionsReadByTheirTypes) {
    ExtensionPackageInfo package;
    package.owner = "Studio";
    package.name = "Options";
    package.options = {{true, "upper", Base64("True"), 0},  {true, "lower", Base64("true"), 0},
                       {true, "tenth", Base64("0.1"), 1},   {true, "name", Base64("store"), 2},
                       {true, "name", Base64("second"), 2}, {true, "odd", Base64("x"), 9}};
    ExtensionPackageInfo bare;
    bare.owner = "Studio";
    bare.name = "Bare";
    Load({package, bare});

    // The two Held texts own the strings while the call runs; the argument list carries plain
    // RValues made from them.
    auto value = [](const char* option) {
        Held package = Held::Text("Options"), name = Held::Text(option);
        return CallBuiltin("extension_get_option_value", {*package.get(), *name.get()});
    };
    EXPECT_EQ(RValue_GetKind(value("upper").get()), RVK_BOOL);
    EXPECT_EQ(value("upper").get()->val, 1);
    // Only the exact spelling "True" counts as true for type 0, so "true" reads as 0.
    EXPECT_EQ(value("lower").get()->val, 0);
    // Type 1 passes through single precision: this is the float nearest to 0.1, widened to a
    // double.
    EXPECT_EQ(value("tenth").get()->val, 0.100000001490116119384765625);
    EXPECT_EQ(testvalues::TextOf(*value("name").get()), "store") << "the first of two options of one name";
    // A type other than 0, 1 and 2 reads as undefined, the same as an option that is absent.
    EXPECT_EQ(RValue_GetKind(value("odd").get()), RVK_UNDEFINED);
    EXPECT_EQ(RValue_GetKind(value("absent").get()), RVK_UNDEFINED);

    Held options = Held::Text("Options"), bareName = Held::Text("Bare"), none = Held::Text("None");
    Held all = CallBuiltin("extension_get_options", {*options.get()});
    ASSERT_EQ(RValue_GetKind(all.get()), RVK_OBJECT);
    const RValue* name = all.get()->obj->FindVariable("name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(testvalues::TextOf(*name), "store");
    Held count = CallBuiltin("extension_get_option_count", {*bareName.get()});
    EXPECT_EQ(RValue_GetKind(count.get()), RVK_INT64);
    // A known package without options counts an int64 0, while an unknown package gives undefined.
    EXPECT_EQ(count.get()->v64, 0);
    EXPECT_EQ(RValue_GetKind(CallBuiltin("extension_get_option_count", {*none.get()}).get()), RVK_UNDEFINED);
    EXPECT_EQ(CallBuiltinNumber("extension_exists", {*bareName.get()}), 1);
    EXPECT_EQ(CallBuiltinNumber("extension_exists", {*none.get()}), 0);
    EXPECT_EQ(Extension_OptionRealByName("Options", "tenth"), 0.100000001490116119384765625);
    EXPECT_STREQ(Extension_OptionTextByName("Options", "name"), "store");

    // A library's value that held a string gives its count back when the option replaces it.
    Held held = Held::Text("held by the library");
    RValue out = *held.get();
    // The plain copy above shares the string without counting it. This adds the second count, so
    // that out owns one of its own: 1 becomes 2, and replacing out brings it back to 1.
    RefCountedString_Share(out.str);
    Extension_OptionValueByName(&out, "Options", "name");
    EXPECT_EQ(held.get()->str->refCount.load(), 1);
    EXPECT_EQ(testvalues::TextOf(out), "store");
    // out is a bare RValue, so the text it now holds must be released by hand.
    RValue_FreeAndSetUndefined(&out);
}

} // namespace
