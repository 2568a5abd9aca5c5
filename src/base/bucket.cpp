/*
 * Defines the interpreter stack pool and aborts the program when a pool is corrupted.
 */
#include "base/bucket.h"

#include <cstdio>
#include <cstdlib>

constinit CBucket<32768, 1048576, 0> g_InterpreterStackPool;

void Bucket_Fatal(const char* what, const void* element) {
    std::fprintf(stderr, "Memory pool corrupted: %s (%p)\n", what, element);
    std::abort();
}
