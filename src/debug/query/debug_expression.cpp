/*
 * Turns expressions sent by the debugger into code this process can run, then evaluates them.
 * Debug_ReadExpression takes the code and patches words in it with ids looked up by name.
 * Debug_RunWatchCode runs it on the current execution context's objects and publishes the
 * expression's strings through s_strings, where Debug_ExpressionString finds them. Watches arrive
 * as a list in one request, a condition as a packet of its own, and the two place their function
 * patches differently.
 */
#include "debug/query/debug_expression.h"

#include "base/console/console.h"
#include "base/scope/scoped_value.h"
#include "debug/debug_wire.h"
#include "debug/debugger_instance.h"
#include "debug/query/debug_queries.h"
#include "debug/debug_request.h"
#include "debug/query/debug_values.h"
#include "instance/instances/instance.h"
#include "io/buffer/buffer.h"
#include "runtime/values/code_error.h"
#include "runtime/registries/code_variable.h"
#include "runtime/gc/gc.h"
#include "runtime/state/runner_settings.h"
#include "script/extensions/function_lookup.h"
#include "script/vm/vm_exec.h"
#include "script/vm/vm_frame.h"

#include <cstring>

namespace {

// The string table of the expression being run.
const std::vector<std::string>* s_strings = nullptr;

std::string Text(const uint8_t* bytes, uint32_t length) {
    std::string text(reinterpret_cast<const char*>(bytes), length);
    text.resize(std::strlen(text.c_str())); // a terminating NUL inside the block ends the text
    return text;
}

// The word at byte offset at, when it lies inside the code.
uint32_t* WordAt(DebugExpression* expression, int64_t at) {
    // The offset is 64-bit so that adding to a large position cannot wrap and subtracting from a
    // small one shows as negative. A bad offset only marks the expression, and reading goes on, so
    // the fields after it are still taken in order.
    if (at < 0 || at + 4 > static_cast<int64_t>(expression->code.size())) {
        expression->valid = false;
        return nullptr;
    }
    return reinterpret_cast<uint32_t*>(expression->code.data() + at);
}

void Store(uint32_t* word, uint32_t value) {
    // Null means WordAt has already marked the expression invalid. memcpy is used because patch
    // positions need not be aligned.
    if (word != nullptr) std::memcpy(word, &value, sizeof(value));
}

uint32_t Load(const uint32_t* word) {
    uint32_t value;
    std::memcpy(&value, word, sizeof(value));
    return value;
}

// The hidden instance, made again when the collector has taken it (it is rooted only while a room is
// current).
CInstance* HiddenInstance() {
    // The old pointer may refer to a collected object, so its address is looked up among the live
    // objects and it is not followed. With the collector off, the pointer is kept as it is.
    if (DebuggerInstance != nullptr && g_GCEnabled &&
        Debug_FindLiveObject(reinterpret_cast<uintptr_t>(DebuggerInstance)) != DebuggerInstance)
        DebuggerInstance = nullptr;
    if (DebuggerInstance == nullptr) DebuggerInstance = new CInstance(0, 0, 0, 0, false);
    return DebuggerInstance;
}

} // namespace

bool Debug_ReadExpression(DebugRequest& in, bool condition, DebugExpression* out) {
    const uint8_t* bytes;
    uint32_t length;
    if (!in.Block(&bytes, &length)) return false; // the name: only for the debugger's own display
    if (!in.Block(&bytes, &length)) return false;
    out->code.assign(bytes, bytes + length);
    uint32_t groups;
    if (!in.U32(&groups)) return false;
    for (uint32_t group = 0; group < groups; ++group) {
        uint32_t pairs;
        if (!in.Block(&bytes, &length) || !in.U32(&pairs) || !in.Fits(pairs, 8)) return false;
        const std::string name = Text(bytes, length);
        for (uint32_t pair = 0; pair < pairs; ++pair) {
            uint32_t kind, position;
            if (!in.U32(&kind) || !in.U32(&position)) return false;
            const int32_t id = Code_Variable_Find(name.c_str(), static_cast<int>(kind));
            // The id goes into the word after the one at position. Its top five bits stay and the
            // lower 27 are replaced: 0xA0000001 with id 0x12 becomes 0xA0000012.
            if (uint32_t* word = WordAt(out, int64_t{position} + 4))
                Store(word, (Load(word) & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu));
        }
    }
    if (!in.U32(&groups)) return false;
    for (uint32_t group = 0; group < groups; ++group) {
        uint32_t positions;
        if (!in.Block(&bytes, &length) || !in.U32(&positions) || !in.Fits(positions, 4)) return false;
        const std::string name = Text(bytes, length);
        int32_t id = -1;
        Function_Find(name.c_str(), &id);
        for (uint32_t n = 0; n < positions; ++n) {
            uint32_t position;
            if (!in.U32(&position)) return false;
            // A condition's position names the word before the one to patch, a watch's position
            // the word itself: position 8 patches byte 12 or byte 8. The whole word is replaced.
            Store(WordAt(out, int64_t{position} + (condition ? 4 : 0)), static_cast<uint32_t>(id));
        }
    }
    uint32_t count;
    // Checking the count against the bytes left also limits the reserve below.
    if (!in.U32(&count) || !in.Fits(count, 4)) return false;
    out->strings.reserve(count);
    for (uint32_t n = 0; n < count; ++n) {
        if (!in.Block(&bytes, &length)) return false;
        out->strings.push_back(Text(bytes, length));
    }
    if (!in.U32(&count) || !in.Fits(count, 4)) return false;
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t position;
        if (!in.U32(&position)) return false;
        // The word before the position is patched: position 12 changes bytes 8 to 11, and a
        // position below 4 marks the expression invalid.
        Store(WordAt(out, int64_t{position} - 4), 0xC0070000u);
    }
    // The request was read to its end, so the answer is still true and later watches can be read;
    // Debug_RunWatchCode refuses to run the marked code.
    if (!out->valid) DebugConsole().Output("Debugger expression patches a word outside its code\n");
    return true;
}

bool Debug_RunWatchCode(const DebugExpression& expression, RValue* result) {
    // The old content is freed first, so result must hold a valid value on entry.
    RValue_FreeAndSetUndefined(result);
    RValue_SetUnset(result);
    bool failed = !expression.valid || expression.code.empty();
    if (!failed) {
        QXObjectBase* self = nullptr;
        QXObjectBase* other = nullptr;
        QXObjectBase* locals = nullptr;
        if (const VMExecContext* context = g_pCurrentExecContext) {
            self = context->self;
            other = context->other;
            locals = context->locals;
        }
        // Without a running context the hidden instance stands in for self, and a missing other
        // becomes self. locals may stay null.
        if (self == nullptr) self = HiddenInstance();
        if (other == nullptr) other = self;
        // Put back however the evaluation ends.
        const CodeErrorsMutedScope muted;
        const ScopedValue<bool> noErrors(g_RunnerSettings.noErrors, true);
        // The table is visible only during this evaluation. Restoring the earlier pointer lets an
        // evaluation started inside another one return to its strings.
        const ScopedValue<const std::vector<std::string>*> strings(s_strings, &expression.strings);
        VM_EvaluateExpression(expression.code.data(), static_cast<int32_t>(expression.code.size()), self, other,
                              result, locals);
        // Asked here because muted ends with this block.
        failed = muted.Failed();
    }
    // A failed evaluation leaves the error-seen flag set for whoever tests it (the break instruction).
    if (failed) g_CodeErrorSeen = true;
    // The message becomes the result, so a watch shows it in place of a value.
    if (failed) RValue_SetString(result, "Unable to evaluate");
    return !failed;
}

bool Debug_EvaluateWatches(DebugRequest& in, IBuffer* out) {
    uint32_t count;
    if (!in.U32(&count) || !in.Fits(count, 4)) return false;
    Debug_WriteU32(out, count);
    for (uint32_t n = 0; n < count; ++n) {
        uint32_t watchId;
        DebugExpression expression;
        if (!in.U32(&watchId) || !Debug_ReadExpression(in, false, &expression)) return false;
        RValue result;
        // Debug_RunWatchCode frees what result holds, so it needs a defined state first.
        RValue_SetUnset(&result);
        // The return value is not needed, since a failure has already put its message into result
        // and the other watches still run.
        Debug_RunWatchCode(expression, &result);
        Debug_WriteU32(out, watchId);
        Debug_WriteValue(out, &result);
        RValue_FreeAndSetUndefined(&result);
    }
    return true;
}

bool Debug_EvaluateExpression(const uint8_t* code, uint32_t length, RValue* result) {
    // The buffer's size is a signed 32-bit number, hence the upper limit. Leaving here touches
    // neither result nor the error flag.
    if (code == nullptr || length == 0 || length > INT32_MAX) return false;
    Buffer_Standard packet(const_cast<uint8_t*>(code), static_cast<int32_t>(length), buffer_fixed, 1, false);
    DebugRequest in(&packet);
    DebugExpression expression;
    if (!Debug_ReadExpression(in, true, &expression)) {
        DebugConsole().Output("Debugger condition ends early\n");
        // A condition that cannot be read raises the same flag as one that fails to run.
        g_CodeErrorSeen = true;
        return false;
    }
    return Debug_RunWatchCode(expression, result);
}

const char* Debug_ExpressionString(uint32_t index) {
    // Outside an evaluation there is no table, so the answer is null. The returned text belongs to
    // the expression and lasts only as long as it does.
    if (s_strings == nullptr || index >= s_strings->size()) return nullptr;
    return (*s_strings)[index].c_str();
}
