/*
 * Renders a value into a memory-manager buffer and copies exactly the written bytes into a
 * standard string.
 */
#include "builtins/value_string.h"

#include "base/memory_manager.h"
#include "runtime/value_text.h"

std::string RValue_ToStdString(const RValue* value) {
    size_t cursor = 0, capacity = 0;
    char* buffer = nullptr;
    // Holds the address of the pointer, because the buffer is allocated after this guard is built.
    struct Release {
        char** buffer;
        ~Release() { MemoryManager_Free(*buffer); }
    } release{&buffer};
    RValue_ToString(&cursor, &buffer, &capacity, value);
    return buffer != nullptr ? std::string(buffer, cursor) : std::string();
}
