// The native call forms of library functions found under their plain names: every mix of
// number (double) and text (const char*) arguments up to 4, and 5 to 16 numbers, returning a double or
// a text. Each argument is passed exactly as a native function with those parameter types expects.
#pragma once

#include <cstdint>

union DllResult {
    double number;
    const char* text;
};

// Calls entry with count arguments (0..16; above 4 all numbers): argument i is texts[i] where
// stringFlags[i] is set, else numbers[i].
DllResult DLL_CallForm(void* entry, int32_t count, const int32_t* stringFlags, const double* numbers,
                       const char* const* texts, bool returnsString);
