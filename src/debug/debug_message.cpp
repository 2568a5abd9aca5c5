/*
 * Prints one script value on the release console, for the script function and for native callers
 * alike. Strings go straight to PrintText, and other values are first converted into a growable
 * buffer.
 */
#include "debug/debug_message.h"

#include "base/console.h"
#include "base/memory_manager.h"
#include "runtime/code_function.h"
#include "runtime/rvalue.h"
#include "runtime/value_text.h"

#include <cstring>

namespace {

constexpr size_t kLine = 1024;
constexpr size_t kPiece = 1023;

void PrintText(const char* text) {
    const size_t length = std::strlen(text);
    if (length <= kLine) {
        ReleaseConsole().Output("%s\n", text);
        return;
    }
    // The 1 taken off keeps the closing piece from being empty: 1025 characters make one piece of
    // 1023 and a tail of 2.
    const size_t pieces = (length - 1) / kPiece;
    for (size_t i = 0; i < pieces; ++i)
        ReleaseConsole().Output("%.*s", static_cast<int>(kPiece), text + i * kPiece);
    ReleaseConsole().Output("%s\n", text + pieces * kPiece);
}

void F_ShowDebugMessage(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc > 0) Debug_PrintValue(&args[0]);
}

} // namespace

void Debug_PrintValue(const RValue* value) {
    if (value->kind == RVK_STRING) {
        PrintText(RValue_StringOrEmpty(value));
        return;
    }
    size_t cursor = 0;
    size_t capacity = 256;
    char* buffer = static_cast<char*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, true));
    // Holds the pointer's address because the conversion may replace the buffer, and frees the
    // current one even if the conversion throws.
    struct Release {
        char** buffer;
        ~Release() { MemoryManager_Free(*buffer); }
    } release{&buffer};
    RValue_ToString(&cursor, &buffer, &capacity, value);
    PrintText(buffer != nullptr ? buffer : "");
}

void Debug_InitMessageFunctions() {
    Function_Add("show_debug_message", F_ShowDebugMessage, -1);
}
