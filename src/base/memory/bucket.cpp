#include "base/memory/bucket.h"

#include "base/console/console.h"

#include <cstdlib>

constinit CBucket<32768, 1048576, nullptr> g_InterpreterStackPool;

void Bucket_Fatal(const char* what, const void* element) {
    ReleaseConsole().Output("Memory pool corrupted: %s (%p)\n", what, element);
    std::abort();
}
