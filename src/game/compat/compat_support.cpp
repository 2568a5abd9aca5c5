/*
 * Gives script bodies their shared groundwork: a missing argument reads as one shared undefined
 * value, a result is reset before the body runs, and a what-code is matched to its table position.
 */
#include "game/compat/compat_support.h"

#include "script/vm/compiled_calls.h"

namespace {

const RValue kUndefined{{0}, 0, RVK_UNDEFINED};

} // namespace

const RValue* Compat_Arg(int32_t argc, RValue** args, int32_t i) {
    return i < argc ? args[i] : &kUndefined;
}

void Compat_EnterScript(RValue* result, int32_t entry) {
    RValue_FreeAndSetUndefined(result);
    VM_GetScriptMethod(Game_EntrySymbolId(entry));
}

int32_t Compat_FindViewCode(const RValue* what) {
    // The seventeen what-codes as 64-bit integers, made on first use.
    static const auto* const codes = [] {
        static RValue table[17];
        for (int32_t k = 0; k < 17; ++k) {
            table[k].v64 = k;
            table[k].flags = 0;
            table[k].kind = RVK_INT64;
        }
        return table;
    }();
    for (int32_t k = 0; k < 17; ++k)
        if (Compat_Compare(what, &codes[k]) == 0) return k;
    return -1;
}
