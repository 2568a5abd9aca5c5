// Helpers for tests of code that raises script run-time errors.
#pragma once

#include <string>

#include "runtime/errors/kvl_exception.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

namespace testvalues {

// The message of the script error that f raises (the exception object's "message" once the game
// data is loaded), or "" when it raises none.
template <typename F> std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const QXKVLException& exception) {
        const RValue& value = exception.Value();
        if (RValue_GetKind(&value) == RVK_OBJECT && value.obj != nullptr) {
            const RValue* message = value.obj->FindVariable("message");
            return message != nullptr ? RValue_StringOrEmpty(message) : "";
        }
        return RValue_StringOrEmpty(&value);
    }
    return "";
}

// Mutes script errors for a scope and clears the seen flag first.
struct MutedErrors {
    MutedErrors() {
        g_CodeErrorsMuted = true;
        g_CodeErrorSeen = false;
    }
    ~MutedErrors() {
        g_CodeErrorsMuted = false;
        g_CodeErrorSeen = false;
    }
};

} // namespace testvalues
