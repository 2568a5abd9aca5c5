#include "runner/errors/unhandled_exception.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "base/memory/memory_manager_control.h"
#include "instance/instances/event_dispatch.h"
#include "runner/errors/error_dialog.h"
#include "runner/run/install_order.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/errors/stack_trace.h"
#include "runtime/errors/unhandled_handler.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/code_error.h"
#include "runtime/values/script_ref.h"
#include "support/gc_test_world.h"

namespace fs = std::filesystem;

namespace {

const std::string kRule(92, '#');

// The dialog stand-in of the child: writes its button count to a file and answers the script's
// button (Ignore when offered, else closes).
fs::path g_dialogLog;
int LoggingBox(const char*, const char*, const char* const*, int count) {
    std::ofstream(g_dialogLog, std::ios::app) << count << "\n";
    return count == 4 ? 3 : -1;
}

// The handler of the child: answers 3 when it got the exception "boom" as its one argument.
void HandlerReturningThree(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const bool gotException = argc == 1 && std::string(RValue_StringOrEmpty(&args[0])) == "boom";
    result->kind = RVK_NUMBER;
    result->flags = 0;
    result->val = gotException ? 3.0 : 4.0;
}

// The handler of the child: answers 5 when its one argument is an exception object holding the
// out-of-memory error of a request of 64 bytes.
void HandlerReadingOutOfMemory(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const RValue* message = argc == 1 && RValue_GetKind(&args[0]) == RVK_OBJECT && args[0].obj != nullptr
                                ? args[0].obj->FindVariable("message")
                                : nullptr;
    const bool outOfMemory = message != nullptr && std::string(RValue_StringOrEmpty(message)) ==
                                                       "Memory allocation failed: Attempting to allocate 64 bytes\n";
    result->kind = RVK_NUMBER;
    result->flags = 0;
    result->val = outOfMemory ? 5.0 : 4.0;
}

// A toString that fails.
void RaisingToString(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Code_RaiseError("no text for you");
}

std::string UnhandledExceptionRead(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class UnhandledException : public gctest::World {
  protected:
    void SetUp() override {
        World::SetUp();
        Runner_InstallHooks();
        Code_Variable_InitTables(0, 0);
        root = fs::temp_directory_path() / ("unhandled_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root);
        g_dialogLog = root / "dialog.txt";
        std::ofstream(g_dialogLog) << "";
        saved = g_RunnerSettings;
        savedBox = g_ErrorDialogBox;
        g_ErrorDialogBox = LoggingBox;
    }
    void TearDown() override {
        g_ErrorDialogBox = savedBox;
        g_RunnerSettings = saved;
        fs::remove_all(root);
        Code_Variable_FreeTables();
        World::TearDown();
    }

    // Runs the report in a child for the exception that raise throws; answers the child's output.
    template <typename Raise> std::string ReportInChild(Raise raise, int exitCode) {
        const fs::path out = root / "stdout.txt";
        EXPECT_EXIT(
            {
                std::freopen(out.c_str(), "w", stdout);
                try {
                    raise();
                } catch (const QXKVLException& exception) {
                    VM_ReportUnhandledException(exception);
                }
                std::exit(99);
            },
            ::testing::ExitedWithCode(exitCode), "");
        return UnhandledExceptionRead(out);
    }
    static void ThrowBoom() {
        RValue text{};
        text.kind = RVK_UNDEFINED;
        RValue_SetString(&text, "boom");
        QXKVLException exception(text);
        RValue_Free(&text);
        throw exception;
    }

    fs::path root;
    RunnerSettings saved;
    ErrorDialogBox savedBox = nullptr;
};

} // namespace

TEST_F(UnhandledException, WithNoErrorsTheReportGoesToTheConsoleAndTheExitCodeIsOne) {
    g_RunnerSettings.noErrors = true;
    const std::string out = ReportInChild(
        [] {
            g_CurrentEvent = {-1, 3, 0}; // a Step event (the child's state alone)
            StackFrameScope outer("kvl_Object_obj_RAM_Step_0", nullptr);
            outer.SetLine(3);
            StackFrameScope inner("kvl_Script_scr_fail", nullptr);
            inner.SetLine(12);
            Code_RaiseError("bad value %d", 7);
        },
        1);
    const std::string head = "ERROR!!! :: " + kRule + "\n";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
    EXPECT_NE(out.find("of  Step Event0\nfor object <undefined>:\n\n\nbad value 7\nat kvl_Script_scr_fail\n" +
                       kRule + "\nkvl_Script_scr_fail (line 12)\nkvl_Object_obj_RAM_Step_0 (line 3)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(UnhandledExceptionRead(g_dialogLog), "") << "no dialog with -noerrors";
}

TEST_F(UnhandledException, TheDialogOffersNoIgnoreAndTheProcessEndsAnyway) {
    const std::string out = ReportInChild(ThrowBoom, 1);
    EXPECT_EQ(UnhandledExceptionRead(g_dialogLog), "3\n");
    EXPECT_EQ(out, "ERROR!!! :: boom\n\n");
}

TEST_F(UnhandledException, TheGamesHandlerDecidesTheExitCode) {
    auto* handler = new CScriptRef();
    handler->nativeEntry = HandlerReturningThree;
    gctest::Store(global, 1, handler);
    g_UnhandledExceptionHandler = gctest::ObjectValue(handler);
    const std::string out = ReportInChild(ThrowBoom, 3);
    g_UnhandledExceptionHandler = gctest::Undefined();
    EXPECT_EQ(out, "");
    EXPECT_EQ(UnhandledExceptionRead(g_dialogLog), "");
}

// A thrown struct whose toString raises is reported with a fixed text, and the process ends as for any
// other uncaught exception.
TEST_F(UnhandledException, AStructWhoseToStringRaisesIsReportedAllTheSame) {
    g_RunnerSettings.noErrors = true;
    const std::string out = ReportInChild(
        [this] {
            RValue thrown{};
            JS_NewObject(&thrown);
            thrown.obj->AddObject("toString", Script_NewFunctionObject(RaisingToString, 0, false),
                                  PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
            gctest::Store(global, 1, thrown.obj);
            throw QXKVLException(thrown);
        },
        1);
    EXPECT_EQ(out, "ERROR!!! :: Unhandled exception (its value could not be turned into text)\n\n");
}

// The process ends at once, after the output is flushed: no exit handler or static destructor runs while
// the collector's, the audio and the job workers' threads may still hold locks.
TEST_F(UnhandledException, TheProcessEndsWithoutRunningExitHandlers) {
    static fs::path s_handlerRan;
    s_handlerRan = root / "handler_ran";
    g_RunnerSettings.noErrors = true;
    const std::string out = ReportInChild(
        [] {
            std::atexit(+[] { std::ofstream(s_handlerRan) << "ran"; });
            std::printf("buffered ");
            ThrowBoom();
        },
        1);
    EXPECT_EQ(out, "buffered ERROR!!! :: boom\n\n");
    EXPECT_FALSE(fs::exists(s_handlerRan));
}

// A std::bad_alloc that reached the runner is the out-of-memory error of the last refused request: the
// game's handler gets it as an exception object and decides the exit code.
TEST_F(UnhandledException, TheOutOfMemoryErrorOfAStdBadAllocReachesTheGamesHandler) {
    auto* handler = new CScriptRef();
    handler->nativeEntry = HandlerReadingOutOfMemory;
    gctest::Store(global, 1, handler);
    g_UnhandledExceptionHandler = gctest::ObjectValue(handler);
    EXPECT_EXIT(
        {
            MemoryManager_ReportOutOfMemory(64);
            Runner_ReportOutOfMemory();
        },
        ::testing::ExitedWithCode(5), "");
    g_UnhandledExceptionHandler = gctest::Undefined();
}
