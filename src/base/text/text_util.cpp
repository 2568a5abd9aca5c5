/*
 * Makes new texts from a path, a UTF-16 string or an environment variable. Each is allocated one
 * byte longer than its content and cleared, and that last zero byte is the terminator, so no code
 * here writes one.
 */
#include "base/text/text_util.h"

#include "base/memory/memory_manager.h"

#include <cstdlib>
#include <cstring>

namespace {

char* NewText(const char* bytes, size_t length) {
    auto* text = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    if (text != nullptr && length > 0) std::memcpy(text, bytes, length);
    return text;
}

} // namespace

char* Path_GetDirectory(const char* path, bool keepSeparator) {
    if (path == nullptr) return NewText("", 0);
    const char* separator = nullptr;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/') separator = c;
    }
    if (separator == nullptr) return NewText("", 0);
    // For a/b.txt the separator is at index 1, giving a/ with keepSeparator and a without.
    const size_t length = static_cast<size_t>(separator - path) + (keepSeparator ? 1 : 0);
    return NewText(path, length);
}

char* Text_WideToNarrow(const char16_t* text) {
    if (text == nullptr) return nullptr;
    size_t count = 0;
    while (text[count] != u'\0')
        ++count;
    auto* narrow = static_cast<char*>(MemoryManager_Alloc(count + 1, __FILE__, __LINE__, true));
    if (narrow == nullptr) return nullptr;
    for (size_t i = 0; i < count; ++i)
        narrow[i] = static_cast<char>(text[i] & 0xFF);
    return narrow;
}

char* Platform_GetEnvUTF8(const char* name) {
    if (name == nullptr) return nullptr;
    const char* value = std::getenv(name);
    if (value == nullptr) return nullptr;
    // The value is copied because getenv's storage belongs to the C library and a later
    // environment change may invalidate it.
    return NewText(value, std::strlen(value));
}
