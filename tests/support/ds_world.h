// A world for tests of the data-structure and JSON built-ins: the ds and JSON built-ins registered once
// per program, and every container destroyed after each test. There is no root container, so nothing
// the tests make is collected (the shared struct prototypes among it).
#pragma once

#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "builtins/json/json_builtins.h"
#include "runtime/registries/code_function.h"
#include "support/builtin_by_name.h"
#include "support/test_values.h"

#include <string>

class DsWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        if (Function_FindBuiltin("ds_grid_sort") < 0) Function_Data_Structures_Init();
        if (Function_FindBuiltin("json_parse") < 0) Json_InitFunctions();
    }
    void TearDown() override { DS_FreeAll(); }

    // A string argument, held until the end of the test.
    RValue Text(const char* text) {
        m_texts.push_back(testvalues::Held::Text(text));
        return *m_texts.back().get();
    }
    // The text of a built-in's string result.
    static std::string TextResult(const char* name, std::vector<RValue> args) {
        testvalues::Held result = CallBuiltin(name, std::move(args));
        EXPECT_EQ(RValue_GetKind(result.get()), RVK_STRING) << name;
        return RValue_StringOrEmpty(result.get());
    }

  private:
    std::vector<testvalues::Held> m_texts;
};
