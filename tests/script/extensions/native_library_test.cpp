// Native library calls through a test library in the game's folder: the plain call forms with number
// and text mixes, the built-in-signature entry points, name variants, redefinition,
// refusals with their inspection texts, the callbacks of "RegisterCallbacks" functions and the
// pre-graphics entry.
#include "extension_folder.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "instance/instance_world.h"
#include "io/async_queue.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/async_load.h"
#include "runtime/state/loaded_game.h"
#include "runtime/state/runner_settings.h"
#include "script/builtins/external_builtins.h"
#include "script/extensions/runner_interface.h"
#include "script/extensions/runner_interface_fill.h"
#include "storage/game_paths.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"
#include "support/scoped_variable.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using testvalues::Held;

namespace {

// Short names for the argument kinds, so that a kind list reads like the parameters: {N, S} is a
// number and then a text.
constexpr bool S = true, N = false;

// Defines function of the library with the argument kinds (true: text).
int32_t Define(const char* library, const char* function, std::vector<bool> kinds,
               bool returnsString = false) {
    bool mask[DLL_MAX_ARGUMENTS + 1] = {};
    // The mask is filled up to the limit only, while DLL_Define below still gets the full count. A
    // list of 17 kinds therefore stays inside the array and reaches the limit check as 17.
    for (size_t i = 0; i < kinds.size() && i < DLL_MAX_ARGUMENTS; ++i)
        mask[i] = kinds[i];
    return DLL_Define(library, function, 0, static_cast<int32_t>(kinds.size()), mask, returnsString);
}

// The slot goes in as it is, also -1 from a refused definition or one that has been freed; such
// calls are expected to answer 0.
Held Call(int32_t slot, std::vector<RValue> args) {
    Held result;
    Extension_CallDLL(nullptr, nullptr, slot, static_cast<int32_t>(args.size()), args.data(), result.get());
    return result;
}

// Reads the library's own call counter. Defining "calls" again keeps its slot, and reading does
// not move the counter, so two readings are equal when nothing else was called in between.
double Calls() {
    return Call(Define("test_extension.so", "calls", {}), {}).get()->val;
}

// What the release console prints while f runs.
template <typename F> std::string ReleaseOutput(F&& f) {
    // Google Test allows one capture of stdout at a time, so f must not call ReleaseOutput itself.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// The folder is the only state. Its destructor frees all defined functions, so each test starts
// with an empty list and an unloaded library.
class NativeLibrary : public ::testing::Test {
  protected:
    ExtensionFolder folder;
};

TEST_F(NativeLibrary, CallFormsPassNumbersAndTextsInPlace) {
    // These own the strings for the whole test; the cases below hold plain RValues that refer to
    // them.
    Held ab = Held::Text("ab"), cde = Held::Text("cde"), a = Held::Text("a"), bc = Held::Text("bc");
    const RValue one = testvalues::Real(1), two = testvalues::Real(2);
    struct Case {
        const char* function;
        std::vector<bool> kinds;
        std::vector<RValue> args;
        double expected;
    };
    std::vector<RValue> sixteen;
    for (int i = 1; i <= 16; ++i)
        sixteen.push_back(testvalues::Real(i));
    // The mixed results fit 100 times the summed text lengths plus the summed numbers: for "ab",
    // "cde", 1 and 2 that is 500 + 3. An argument passed in the wrong place would change them. The
    // int32 3 given to add2 must arrive as a double.
    const Case cases[] = {
        {"add2", {N, N}, {testvalues::Real(2), testvalues::Int32(3)}, 5},
        {"mix4", {N, S, N, S}, {one, *ab.get(), two, *cde.get()}, 503},
        {"mix4b", {S, N, S, N}, {*a.get(), one, *bc.get(), two}, 303},
        {"sum16", std::vector<bool>(16, N), sixteen, 1496}, // the sum of i × i
        {"five_numbers", std::vector<bool>(5, N), std::vector<RValue>(5, one), 5},
    };
    for (const Case& c : cases) {
        const int32_t slot = Define("test_extension.so", c.function, c.kinds);
        ASSERT_GE(slot, 0) << c.function;
        // These functions must be recognised as the plain form; the signature form, tested further
        // down, takes its arguments differently.
        EXPECT_EQ(DLL_GetFunction(slot)->decoration, DLL_PLAIN) << c.function;
        Held result = Call(slot, c.args);
        EXPECT_EQ(RValue_GetKind(result.get()), RVK_NUMBER) << c.function;
        EXPECT_EQ(result.get()->val, c.expected) << c.function;
    }
}

TEST_F(NativeLibrary, TextResultsAreCopiedAndNullIsEmpty) {
    Held name = Held::Text("ab");
    Held greeting =
        Call(Define("test_extension.so", "greet", {S, N}, true), {*name.get(), testvalues::Real(3)});
    EXPECT_EQ(testvalues::TextOf(*greeting.get()), "ababab");
    // A second call of the same function, which would change the first result if that still
    // pointed at the library's own buffer.
    Held again = Call(Define("test_extension.so", "greet", {S, N}, true), {*name.get(), testvalues::Real(1)});
    EXPECT_EQ(testvalues::TextOf(*greeting.get()), "ababab") << "the first result is a copy";
    // The library returns a null text here; the script gets an empty string and not undefined.
    Held empty = Call(Define("test_extension.so", "nothing", {}, true), {});
    EXPECT_EQ(RValue_GetKind(empty.get()), RVK_STRING);
    EXPECT_EQ(testvalues::TextOf(*empty.get()), "");
}

TEST_F(NativeLibrary, SignatureAndVariantNamesAreFound) {
    Held xyz = Held::Text("xyz");
    // The initialiser makes the runner interface known to the library's signature functions.
    const int32_t init = DLL_Define("test_extension.so", kQXExtensionInitialiseName, 0, 0, nullptr, false);
    ASSERT_GE(init, 0);
    QXRunnerInterface table;
    Extension_FillRunnerInterface(&table);
    // Called through the raw entry, as the interface table is no script value that
    // Extension_CallDLL could pass.
    reinterpret_cast<QXExtensionInitialiseFunction>(DLL_GetFunction(init)->entry)(&table, sizeof table);
    // Defined with a single text, yet called below with three arguments: the signature form
    // receives the real count and is not held to the defined one.
    const int32_t signature = Define("test_extension.so", "signature", {S});
    ASSERT_GE(signature, 0);
    EXPECT_EQ(DLL_GetFunction(signature)->decoration, DLL_SIGNATURE);
    Held text = Call(signature, {*xyz.get(), testvalues::Real(7), testvalues::Real(8)});
    EXPECT_EQ(testvalues::TextOf(*text.get()), "3:xyz") << "any argument count reaches the signature form";

    std::string before, after;
    ASSERT_TRUE(PlatformFiles_GetCurrentFolder(before));
    const int32_t variant = Define("variant.so", "add2", {N, N});
    ASSERT_TRUE(PlatformFiles_GetCurrentFolder(after));
    EXPECT_EQ(after, before) << "loading never changes the process's current folder";
    ASSERT_GE(variant, 0) << "variant.so is missing; libvariant.so lies beside it";
    EXPECT_EQ(Call(variant, {testvalues::Real(4), testvalues::Real(5)}).get()->val, 9);
}

TEST_F(NativeLibrary, DefinitionsOverTheLimitsAreRefused) {
    // Both refusals come before any call. The first has one argument over the limit; the second
    // stays under it but mixes a text into more than four arguments.
    const std::string output = DebugConsoleOutput([] {
        EXPECT_EQ(Define("test_extension.so", "sum16", std::vector<bool>(17, N)), -1);
        EXPECT_EQ(Define("test_extension.so", "five_numbers", {N, N, S, N, N}), -1);
    });
    EXPECT_NE(output.find("function sum16 has too many parameters (limit 16) - has 17"), std::string::npos);
    EXPECT_NE(output.find("function five_numbers has more than 4 parameters and they are not all numbers"),
              std::string::npos);
}

TEST_F(NativeLibrary, RedefinitionKeepsTheSlotAndTheNewerKindsWin) {
    Held ab = Held::Text("ab");
    const int32_t slot = Define("test_extension.so", "mix4", {N, S, N, S});
    const std::vector<RValue> four = {testvalues::Real(1), *ab.get(), testvalues::Real(2), *ab.get()};
    // The text lengths give 4 and the numbers 3, hence 403.
    EXPECT_EQ(Call(slot, four).get()->val, 403);
    // The same name in the same library reuses its slot, so an id a script already holds now
    // follows the new argument count.
    EXPECT_EQ(Define("test_extension.so", "mix4", {N, N}), slot);
    EXPECT_EQ(DLL_GetFunction(slot)->argumentCount, 2);
    const double before = Calls();
    Held wrongCount = Call(slot, four);
    EXPECT_EQ(wrongCount.get()->val, 0) << "four arguments to a function now defined with two";
    EXPECT_EQ(Calls(), before) << "nothing was called";

    g_RunnerSettings.extensionsOff = true;
    Held off = Call(Define("test_extension.so", "add2", {N, N}), {testvalues::Real(1), testvalues::Real(1)});
    // Switched back on before the counter is read, because Calls itself goes through
    // Extension_CallDLL and would answer 0 as well.
    g_RunnerSettings.extensionsOff = false;
    EXPECT_EQ(off.get()->val, 0) << "-ext: nothing is called";
    EXPECT_EQ(Calls(), before);
}

TEST_F(NativeLibrary, FreeingUnloadsTheLibraryAlsoAfterAFailedDefinition) {
    // The library loads but the function is missing. That open has to be given back at once, or
    // the library would stay loaded after the frees below.
    ReleaseOutput([] { EXPECT_EQ(Define("test_extension.so", "no_such_function", {N}), -1); });
    const int32_t slot = Define("test_extension.so", "add2", {N, N});
    ASSERT_GE(slot, 0);
    // Copied before the free, since the text belongs to the function's record.
    const std::string path = DLL_GetFunction(slot)->libraryPath;
    DLL_Free(path.c_str());
    // A second free of the same path finds nothing left to close.
    DLL_Free(path.c_str());
    // RTLD_NOLOAD gives a handle only when the library is already loaded and never loads it. A
    // handle it does give adds an open, which the dlclose below returns.
    void* still = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << "one open for every close";
    if (still != nullptr) ::dlclose(still);
    EXPECT_EQ(Call(slot, {testvalues::Real(1), testvalues::Real(2)}).get()->val, 0) << "a freed slot answers 0";
}

// Functions defined again after their library was freed share one load of it, whichever of them comes
// first: the next free unloads it.
TEST_F(NativeLibrary, FunctionsDefinedAgainAfterAFreeShareOneLoad) {
    const int32_t add = Define("test_extension.so", "add2", {N, N});
    const int32_t mix = Define("test_extension.so", "mix4", {N, S, N, S});
    ASSERT_GE(add, 0);
    ASSERT_GE(mix, 0);
    const std::string path = DLL_GetFunction(add)->libraryPath;
    DLL_Free(path.c_str());
    // The old slots are taken up again, each with the library opened anew or shared.
    EXPECT_EQ(Define("test_extension.so", "add2", {N, N}), add);
    EXPECT_EQ(Define("test_extension.so", "mix4", {N, S, N, S}), mix);
    // Equal modules show one load for both functions. Had each opened the library on its own, the
    // single free that follows might leave it loaded.
    EXPECT_EQ(DLL_GetFunction(mix)->module, DLL_GetFunction(add)->module);
    EXPECT_EQ(Call(add, {testvalues::Real(1), testvalues::Real(2)}).get()->val, 3);
    DLL_Free(path.c_str());
    void* still = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << "one open for every close";
    if (still != nullptr) ::dlclose(still);
}

// A definition whose record or texts cannot have their memory fails (std::bad_alloc or the out-of-memory
// error, not the -1 of a function that is not there), lists nothing and leaves the library as it found
// it; the next definition of the same library works.
TEST_F(NativeLibrary, ADefinitionRefusedMemoryListsNothing) {
    const std::string path = folder.Path() + "test_extension.so";
    // Memory can be refused in two ways: the allocation answers null, or it raises a script error.
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        SCOPED_TRACE(answer == heapcountdown::Answer::Null ? "null" : "raised");
        int32_t slot = -1;
        heapcountdown::EachRefusal(
            [&] {
                // Reset inside the run, because a definition that throws never assigns slot and
                // the value of an earlier run would pass for a success.
                slot = -1;
                slot = Define("test_extension.so", "add2", {N, N});
            },
            [&](const heapcountdown::Run& run) {
                // No slot means the refusal hit the definition. It must then have ended by an
                // error: a normal return of -1 would claim that the function does not exist.
                if (slot < 0) {
                    EXPECT_NE(run.ending, heapcountdown::Ending::Completed) << "at request " << run.allowed;
                    EXPECT_EQ(DLL_FunctionCount(), 0) << "at request " << run.allowed;
                    void* still = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
                    EXPECT_EQ(still, nullptr) << "the library opened for it is closed";
                    if (still != nullptr) ::dlclose(still);
                    // Tried again with memory available. From here on both paths are checked
                    // alike, so the refused attempt must have left nothing that spoils the next
                    // one.
                    slot = Define("test_extension.so", "add2", {N, N});
                }
                ASSERT_GE(slot, 0);
                EXPECT_STREQ(DLL_GetFunction(slot)->libraryPath, path.c_str());
                EXPECT_STREQ(DLL_GetFunction(slot)->functionName, "add2");
                EXPECT_EQ(Call(slot, {testvalues::Real(1), testvalues::Real(2)}).get()->val, 3);
                // Empties the list and unloads the library, which the count of 0 and the closed
                // library expected in the next run depend on.
                DLL_FreeAll();
            },
            answer);
    }
}

TEST_F(NativeLibrary, LibrariesThatCannotLoadAreExplainedAndAnswerZero) {
    // The first 128 bytes of the real library, enough for its whole ELF header. The file passes
    // the signature check and differs only in the machine type, so that is the reason reported.
    std::vector<uint8_t> arm(128, 0);
    {
        std::ifstream library(TEST_EXTENSION_PATH, std::ios::binary);
        library.read(reinterpret_cast<char*>(arm.data()), static_cast<std::streamsize>(arm.size()));
    }
    arm[18] = 183; // e_machine: AArch64
    arm[19] = 0;
    folder.Write("arm.so", arm);
    folder.Write("empty.so", {});
    // Four "x" characters read as one word give 0x78787878. The expected signature is 0x7f
    // followed by "ELF", read in little-endian order.
    const std::string text(100, 'x');
    folder.Write("text.so", std::vector<uint8_t>(text.begin(), text.end()));
    std::filesystem::create_directory(folder.Path() + "dir.so");
    struct Case {
        const char* library;
        const char* explanation;
    };
    // The last case also names the running game's machine type, 62, so it holds for an x64 build
    // of the tests.
    for (const Case& c : {
             Case{"missing.so", "File doesn't exist."},
             Case{"empty.so", "The file is empty."},
             Case{"dir.so", "Path points to a directory, not a file."},
             Case{"text.so",
                  "The file is not a valid library (expected a 0x464c457f signature, got 0x78787878)."},
             Case{"arm.so",
                  "Machine type mismatch - library is type 183 (ARM64), game is type 62 (x64/AMD64)."},
         }) {
        int32_t slot = 0;
        const std::string output = ReleaseOutput([&] { slot = Define(c.library, "add2", {N, N}); });
        EXPECT_EQ(slot, -1) << c.library;
        EXPECT_NE(output.find(c.explanation), std::string::npos) << c.library << ": " << output;
        // The slot is -1 here: a game that goes on after a failed definition gets 0 from its
        // calls.
        EXPECT_EQ(Call(slot, {testvalues::Real(1), testvalues::Real(2)}).get()->val, 0) << c.library;
    }
}

TEST_F(NativeLibrary, OnlyBareNamesOfTheGameFolderLoad) {
    // A library of the same name elsewhere (the save area, the working folder, a path given by a
    // script) is never opened.
    const std::string elsewhere = folder.Path() + "elsewhere/";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::copy_file(TEST_EXTENSION_PATH, elsewhere + "saved.so");
    const std::string absolute = elsewhere + "saved.so";
    // The second and the last name lead to a library that exists, so only the path in them can be
    // the reason for the refusal. The first is a bare name, but the file lies in a subfolder and
    // is not searched for there.
    for (const std::string& name : {std::string("saved.so"), std::string("elsewhere/saved.so"),
                                    std::string("../") + "test_extension.so", absolute}) {
        ReleaseOutput([&] { EXPECT_EQ(Define(name.c_str(), "add2", {N, N}), -1) << name; });
    }
    EXPECT_EQ(DLL_FunctionCount(), 0);

    Function_FreeTable();
    External_InitFunctions();
    for (const std::string& name : {std::string("../test_extension.so"), absolute}) {
        Held library = Held::Text(name.c_str()), function = Held::Text("add2");
        // The fifth argument is the number of parameters, and one kind for each of them follows.
        std::vector<RValue> args = {*library.get(),      *function.get(),     testvalues::Real(0),
                                    testvalues::Real(0), testvalues::Real(2), testvalues::Real(0),
                                    testvalues::Real(0)};
        const std::string output = DebugConsoleOutput([&] {
            // Each definition is made twice: once to read the error it raises and once with errors
            // muted to read the -1 it returns.
            EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("external_define", args); }),
                      "Error defining an external function.");
            testvalues::MutedErrors muted;
            EXPECT_EQ(CallBuiltinNumber("external_define", args), -1) << name;
        });
        EXPECT_NE(output.find("refused"), std::string::npos) << output;
    }
    EXPECT_EQ(DLL_FunctionCount(), 0) << "nothing was opened";
    Function_FreeTable();
}

TEST_F(NativeLibrary, ExternalDefineChecksItsArgumentsFirst) {
    Function_FreeTable();
    External_InitFunctions();
    Held library = Held::Text("test_extension.so"), function = Held::Text("add2");
    // Builds an argument list whose stated count n may differ from the number of kinds that follow
    // it; most of the cases below use that.
    const auto args = [&](int32_t n, std::vector<double> kinds) {
        std::vector<RValue> values = {*library.get(), *function.get(), testvalues::Real(0), testvalues::Real(0),
                                      testvalues::Real(n)};
        for (double kind : kinds)
            values.push_back(testvalues::Real(kind));
        return values;
    };
    // The count is compared with the arguments actually given before the limits are looked at. The
    // largest and smallest int32 must fail that comparison without an overflow turning them into a
    // match. The lists of 17 and 5 have matching counts, so they get past it and meet the later
    // checks.
    const struct {
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {{*library.get(), *function.get(), testvalues::Real(0), testvalues::Real(0)},
         "Wrong number of arguments to external_define()"},
        {args(2, {0}), "Wrong number of arguments to external_define()"},
        {args(2147483647, {0}), "Wrong number of arguments to external_define()"},
        {args(-2147483647 - 1, {0}), "Wrong number of arguments to external_define()"},
        {args(17, std::vector<double>(17, 0)), "DLL functions can have at most 16 arguments"},
        {args(5, {0, 0, 1, 0, 0}), "DLL functions with more than 4 arguments cannot have string arguments"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("external_define", c.args); }), c.error) << c.error;
        testvalues::MutedErrors muted;
        EXPECT_EQ(CallBuiltinNumber("external_define", c.args), -1) << c.error;
    }
    EXPECT_EQ(DLL_FunctionCount(), 0);
    // With a matching count and two number kinds the same library and function are accepted, so
    // the refusals above come from the arguments.
    EXPECT_GE(CallBuiltinNumber("external_define", args(2, {0, 0})), 0);
    Function_FreeTable();
}

// A game without a name run from its own folder has that folder as its save area: a library there may
// be one the game wrote, so none loads; named, the game saves elsewhere and its libraries load.
TEST_F(NativeLibrary, NoLibraryLoadsWhileTheGameFolderIsItsSaveArea) {
    // The current folder, the loaded game and the save area belong to the whole process. They are
    // put back at the end, and the checks between are EXPECTs, so a failed one does not skip that.
    const std::filesystem::path before = std::filesystem::current_path();
    const LoadedGame saved = g_LoadedGame;
    // Keeps the named game's save area inside the temporary folder, away from the user's real
    // data.
    const ScopedVariable dataHome("XDG_DATA_HOME", (folder.Path() + "data").c_str());
    std::filesystem::current_path(folder.Path());
    g_LoadedGame.gameName = nullptr;
    // Called after each change of the game's name so that the save area is worked out from the new
    // state.
    IO_ResetSavePrePend();
    std::string printed = ReleaseOutput([] { EXPECT_EQ(Define("test_extension.so", "add2", {N, N}), -1); });
    EXPECT_NE(printed.find("refused: the game's folder is its save area"), std::string::npos) << printed;
    EXPECT_EQ(DLL_FunctionCount(), 0);

    g_LoadedGame.gameName = "Hornclash";
    IO_ResetSavePrePend();
    EXPECT_GE(Define("test_extension.so", "add2", {N, N}), 0);
    // The game goes back before the save area is reset, and the current folder is left before the
    // fixture removes it.
    g_LoadedGame = saved;
    IO_ResetSavePrePend();
    std::filesystem::current_path(before);
}

TEST_F(NativeLibrary, MissingExportsAreReportedWithTheirKinds) {
    // In the message a number is shown as 0 and a text as 1, in the order of the parameters.
    const std::string output = ReleaseOutput([] {
        EXPECT_EQ(Define("test_extension.so", "no_such", {N, S}), -1);
    });
    EXPECT_NE(output.find("Could not find function \"no_such\" in \"" + folder.Path() +
                          "test_extension.so\" with argument types [0, 1]."),
              std::string::npos)
        << output;
}

TEST_F(NativeLibrary, PreGraphicsEntryOfTheFirstExistingLibraryRuns) {
    // The names are separated by "|". The missing file and the empty name are passed over, and the
    // first library that exists takes the call.
    Extension_PreGraphicsInit("missing.so||test_extension.so|libvariant.so", "PreGraphicsInitialisation",
                              "fast");
    // The argument is read back from test_extension.so, so the entry must have run in that library
    // and not in its copy libvariant.so.
    Held argument = Call(Define("test_extension.so", "pre_graphics_argument", {}, true), {});
    EXPECT_EQ(testvalues::TextOf(*argument.get()), "fast");
    // When none of the files exists, the message repeats the list as it was given.
    const std::string output =
        DebugConsoleOutput([] { Extension_PreGraphicsInit("a.so|b.so", "PreGraphicsInitialisation", ""); });
    EXPECT_NE(output.find("Failed to initialized extension, tried files: a.so|b.so.\n"), std::string::npos);
}

// Object 0 listens to Other 70 with code 1 and records the tag of each map it receives.
class LibraryThreadPost : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        ASSERT_TRUE(LoadObjects({world::Object("listener", -1, {world::Event(7, 70, 1)})}));
        Create(0);
        Hook(1) = [this](CInstance*, CInstance*) {
            CDS_Map* map = DS_MapTable.Get(g_AsyncLoadMap);
            Held key = Held::Text("tag");
            const DsPair* pair = map != nullptr ? map->Find(key.get()) : nullptr;
            tags.push_back(pair != nullptr ? testvalues::TextOf(pair->value) : "<none>");
        };
    }
    void TearDown() override {
        // Maps left over from the events are freed while the world still stands.
        DS_FreeAll();
        InstanceWorld::TearDown();
    }

    // Destroyed after TearDown, so the library stays loaded until the instance world is gone.
    ExtensionFolder folder;
    std::vector<std::string> tags;
};

TEST_F(LibraryThreadPost, RegisterCallbacksHandsFourCallbacksAndAThreadPostArrivesOnce) {
    // The function is never called by the test: defining it is enough for the runner to hand over
    // its callbacks, and the library then reports four of them.
    ASSERT_GE(DLL_Define("test_extension.so", "TestRegisterCallbacks", 0, 0, nullptr, false), 0);
    EXPECT_EQ(Call(Define("test_extension.so", "callbacks_set", {}), {}).get()->val, 4);
    Held tag = Held::Text("from-thread");
    // The 1 says that the post was made from the library's thread; the event itself has not run
    // yet.
    EXPECT_EQ(Call(Define("test_extension.so", "post_from_thread", {S}), {*tag.get()}).get()->val, 1);
    EXPECT_TRUE(tags.empty()) << "delivered by the frame, not inside the call";
    // The first call delivers the post to the listener. The second must find nothing more, so a
    // post left in the queue would add its tag twice.
    HTTP_ProcessAsync();
    HTTP_ProcessAsync();
    EXPECT_EQ(tags, std::vector<std::string>{"from-thread"});
}

} // namespace
