/*
 * Tears down a byte code buffer, freeing the code only when owned.
 */
#include "script/vm/vm_buffer.h"

#include "base/memory/memory_manager.h"

VMBuffer::~VMBuffer() {
    Unregister();
    if (ownsCode) MemoryManager_Free(const_cast<uint8_t*>(code));
}
