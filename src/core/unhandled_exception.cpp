#include "core/unhandled_exception.h"

#include "debug/console.h"
#include "runtime/memory_manager.h"
#include "runtime/value_text.h"
#include "script/kvl_exception.h"

#include <cstdlib>

void VM_ReportUnhandledException(const QXKVLException& exception) {
    size_t cursor = 0, capacity = 0;
    char* text = nullptr;
    RValue_ToString(&cursor, &text, &capacity, &exception.Value());
    ReleaseConsole().Output("%s\n", text ? text : "");
    MemoryManager_Free(text);
    exit(1);
}
