// Small text and path helpers. Every text they answer is a new, cleared block of the memory manager
// that the caller frees with MemoryManager_Free; null means the input was null or memory ran out.
#pragma once

// The part of path before its last '\' or '/', with that separator when keepSeparator is set; an
// empty text when the path has no separator or nothing would be left.
[[nodiscard]] char* Path_GetDirectory(const char* path, bool keepSeparator);

// The UTF-16 text up to its terminator as 8-bit text: each unit's low byte (no conversion of
// characters above 255).
[[nodiscard]] char* Text_WideToNarrow(const char16_t* text);

// The value of the environment variable name, or null when it is unset.
[[nodiscard]] char* Platform_GetEnvUTF8(const char* name);
