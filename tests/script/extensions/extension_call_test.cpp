// Calls of extension functions by id: a native library function whose library did not load answers 0,
// a function of a script file or an id that names nothing leaves the result as it was, and the
// counted copies of the arguments are released.
#include "datawin/extension_chunk.h"
#include "datawin/writer.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"
#include "script/extensions/extension_call.h"
#include "script/extensions/extension_package.h"
#include "script/extensions/extension_setup.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ExtensionCall : public ::testing::Test {
  protected:
    void SetUp() override {
        ExtensionFileInfo library;
        library.fileName = "libstore.so";
        library.functions = {{"store_tick", 0, 12, 2, "StoreTick", {}},
                             {"store_unlock", 1, 12, 2, "StoreUnlock", {1, 1}}};
        ExtensionFileInfo script;
        script.fileName = "store.kvl";
        script.functions = {{"store_helper", 2, 12, 2, "store_helper", {2}}};
        ExtensionPackageInfo store;
        store.name = "Store";
        store.files = {library, script};
        CDataWinWriter w;
        const uint32_t body = w.Pos() + 8;
        DataWin_WriteExtensions(w, {store});
        m_bytes = w.Finish();
        ASSERT_TRUE(Extension_LoadPackages(DataImage{m_bytes.data(), m_bytes.size()}, body));
        testing::internal::CaptureStdout(); // the failed loads explain themselves
        Extension_Setup();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        Extension_FreeSetup();
        Extension_FreePackages();
    }

    std::vector<uint8_t> m_bytes;
};

TEST_F(ExtensionCall, NativeFunctionsAnswerZeroWithoutALibrary) {
    RValue text;
    RValue_SetConstString(&text, "ach_1");
    RValue* args[] = {&text, &text};
    struct Case {
        int32_t id;
        bool answersZero;
    };
    for (const Case& c :
         {Case{FUNCTION_ID_EXTENSION_BASE + 0, true}, Case{FUNCTION_ID_EXTENSION_BASE + 1, true},
          Case{FUNCTION_ID_EXTENSION_BASE + 2, false}, Case{FUNCTION_ID_EXTENSION_BASE + 7, false}}) {
        RValue result;
        RValue_SetReal(&result, 42);
        EXPECT_EQ(Extension_CallFunction(nullptr, nullptr, &result, 2, c.id, args), &result);
        EXPECT_EQ(RValue_GetKind(&result), RVK_NUMBER) << c.id;
        EXPECT_EQ(result.val, c.answersZero ? 0 : 42) << c.id;
        EXPECT_EQ(text.str->refCount, 1) << "the argument copies are released";
    }
    RValue_Free(&text);
}

} // namespace
