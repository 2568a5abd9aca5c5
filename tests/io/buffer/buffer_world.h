// Buffer built-ins over a save area: the buffer family registered, every buffer dropped afterwards.
#pragma once

#include "io/buffer/buffer_table.h"
#include "io/builtins/buffer_builtins.h"
#include "runtime/registries/code_function.h"
#include "support/builtin_by_name.h"
#include "support/save_area_world.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <string>
#include <vector>

// Base for fixtures that call buffer built-ins by name. A derived fixture calls this SetUp before
// adding its own functions and this TearDown after removing its own data.
class BufferWorld : public SaveAreaWorld {
  protected:
    void SetUp() override {
        SaveAreaWorld::SetUp();
        Buffer_InitFunctions();
    }
    // Runs in the reverse order of SetUp: buffers and functions go before the save area under
    // them.
    void TearDown() override {
        Buffer_FreeAll();
        Function_FreeTable();
        SaveAreaWorld::TearDown();
    }

    static RValue Number(double x) { return testvalues::Real(x); }
    // A string argument that lives as long as the test.
    RValue Text(const char* text) {
        // The returned RValue refers to the string that the stored Held owns, so the Held has to
        // outlive the call.
        m_texts.push_back(testvalues::Held::Text(text));
        return *m_texts.back().get();
    }
    static double Call(const char* name, std::vector<RValue> args) {
        return CallBuiltinNumber(name, std::move(args));
    }
    static std::string CallText(const char* name, std::vector<RValue> args) {
        return testvalues::TextOf(*CallBuiltin(name, std::move(args)).get());
    }
    static std::string ErrorOf(const char* name, std::vector<RValue> args) {
        return testvalues::ErrorOf([&] { CallBuiltin(name, std::move(args)); });
    }
    // The id must name a living buffer, because the pointer from the table is dereferenced without
    // a test.
    static IBuffer& BufferOf(double id) { return *Buffer_GetFromIndex(static_cast<int32_t>(id)); }

  private:
    std::vector<testvalues::Held> m_texts;
};
