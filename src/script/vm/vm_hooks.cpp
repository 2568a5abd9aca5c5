/*
 * Keeps one set of instance hooks and one string reader for the process; a setter replaces the
 * previous value, and lookups fail while no reader is installed.
 */
#include "script/vm/vm_hooks.h"

namespace {

VMInstanceHooks g_instanceHooks{};
VMStringReader g_stringReader = nullptr;

} // namespace

void VM_SetInstanceHooks(const VMInstanceHooks& hooks) {
    g_instanceHooks = hooks;
}

const VMInstanceHooks& VM_InstanceHooks() {
    return g_instanceHooks;
}

void VM_SetStringReader(VMStringReader reader) {
    g_stringReader = reader;
}

bool VM_GameString(uint32_t index, const char** text) {
    *text = nullptr;
    return g_stringReader != nullptr && g_stringReader(index, text);
}
