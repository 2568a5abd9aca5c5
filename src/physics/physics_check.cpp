#include "physics/physics_check.h"

#include "runtime/values/code_error.h"

#include <string>

namespace {

PhysicsAssertHandler g_Handler = Physics_AssertHandler;

} // namespace

void Physics_AssertHandler(bool condition, const wchar_t* expression) {
    if (condition) return;
    std::string text;
    for (const wchar_t* c = expression; c != nullptr && *c != 0; ++c)
        text.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    Code_RaiseError("%s ", text.c_str());
}

void Physics_SetAssertHandler() {
    g_Handler = Physics_AssertHandler;
}

bool Physics_Check(bool condition, const wchar_t* expression) {
    if (!condition) g_Handler(false, expression);
    return condition;
}
