// Globals that compiled game functions set and the value layer reads, and the text copy that the
// engine keeps names with.
#pragma once

class QXObjectBase;

// The instance or struct whose code runs now. Compiled functions set it on entry and restore it on
// exit; unowned arrays take it as their owner (Array_CurrentOwner).
extern QXObjectBase* g_pCurrentSelf;

// The owner token of the interpreter's `setowner`: a number that byte code gives, which arrays take
// and compare as their owner in place of the current self. It is only compared, never followed as an
// object. It applies while the self it was given under is the current self; the interpreter drops
// it whenever it changes self.
struct ArrayOwnerToken {
    const void* value = nullptr;
    QXObjectBase* self = nullptr;
    bool set = false;
};
extern ArrayOwnerToken g_ArrayOwnerToken;

// The owner that arrays take and compare for copy-on-write: the token while it applies, else the
// current self.
inline const void* Array_CurrentOwner() {
    const ArrayOwnerToken& token = g_ArrayOwnerToken;
    return token.set && token.self == g_pCurrentSelf ? token.value : g_pCurrentSelf;
}

// A copy of a NUL-terminated text in a new memory-manager block, or null for null text (or when
// memory ran out). The caller frees it with MemoryManager_Free.
[[nodiscard]] char* VM_StrDup(const char* text);

// A new memory-manager block holding a followed by b; when one is null, a copy of the other (never
// the other pointer itself); null when both are. The caller frees it.
[[nodiscard]] char* VM_ConcatText(const char* a, const char* b);

struct RValue;

// Makes result (old contents not released) an object value holding a new, unbound method object
// with the game's instance-name count of slots, all unset, of class "method" with the shared method
// prototype.
void VM_CreateScriptRef(RValue* result);
