// The globals block of saved game states.
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/registries/variable_global.h"
#include "runtime/saving/saved_values.h"
#include "runtime/saving/value_record.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"

#include <algorithm>
#include <new>
#include <utility>

extern uint8_t* g_GlobalDefined;
extern int32_t g_GlobalDefinedLength;

SavedGlobals::~SavedGlobals() {
    for (RValue& value : values)
        RValue_FreeAndSetUndefined(&value);
    MemoryManager_Free(definedTable);
}

void Variable_Global_Save(SavedValueWriter& out) {
    QXObjectBase* global = GC_GetGlobalObject();
    out.I32(g_GlobalVariableCount);
    RValue unset{};
    RValue_SetUnset(&unset);
    for (int32_t id = 0; id < g_GlobalVariableCount; ++id)
        RValue_WriteToBuffer(global ? global->GetOrCreateSlotById(id) : &unset, out);
    out.I32(g_GlobalDefinedLength);
    for (int32_t i = 0; i < g_GlobalDefinedLength; ++i)
        out.I32(g_GlobalDefined[i]);
}

bool Variable_Global_Read(SavedValueReader& in, SavedGlobals* out) {
    const int32_t count = in.I32();
    if (in.Failed()) return false;
    if (count != g_GlobalVariableCount) {
        DebugConsole().Output("Save game format has changed\n");
        return false;
    }
    out->values.reserve(static_cast<size_t>(count));
    for (int32_t id = 0; id < count; ++id) {
        out->values.emplace_back();
        RValue_SetUndefined(&out->values.back());
        if (!RValue_ReadFromBuffer(&out->values.back(), in)) return false;
    }
    const int32_t flags = in.I32();
    if (in.Failed() || flags < 0 || static_cast<uint64_t>(flags) * 4 > in.Remaining()) return false;
    out->defined.resize(static_cast<size_t>(flags));
    for (uint8_t& flag : out->defined)
        flag = in.I32() != 0;
    return !in.Failed();
}

void Variable_Global_Prepare(SavedGlobals& saved) {
    if (QXObjectBase* global = GC_GetGlobalObject()) {
        GC_PushOwner(global);
        struct PopOwner {
            ~PopOwner() { GC_PopOwner(); }
        } pop;
        for (size_t id = 0; id < saved.values.size(); ++id)
            global->GetOrCreateSlotById(static_cast<int32_t>(id));
    }
    if (saved.defined.empty() || saved.definedTable) return;
    saved.definedTable = static_cast<uint8_t*>(MemoryManager_Alloc(saved.defined.size(), __FILE__, __LINE__, false));
    if (!saved.definedTable) throw std::bad_alloc();
    std::copy(saved.defined.begin(), saved.defined.end(), saved.definedTable);
}

void Variable_Global_Apply(SavedGlobals& saved) {
    if (QXObjectBase* global = GC_GetGlobalObject()) {
        GC_PushOwner(global);
        for (size_t id = 0; id < saved.values.size(); ++id)
            RValue_Copy(global->GetOrCreateSlotById(static_cast<int32_t>(id)), &saved.values[id]);
        GC_PopOwner();
    }
    for (RValue& value : saved.values)
        RValue_FreeAndSetUndefined(&value);
    saved.values.clear();
    Variable_Global_FreeDefined();
    if (saved.defined.empty()) return;
    // Made ahead by Variable_Global_Prepare; made here otherwise (a refusal leaves no table).
    uint8_t* table = std::exchange(saved.definedTable, nullptr);
    if (!table) {
        table = static_cast<uint8_t*>(MemoryManager_Alloc(saved.defined.size(), __FILE__, __LINE__, false));
        if (!table) return;
        std::copy(saved.defined.begin(), saved.defined.end(), table);
    }
    g_GlobalDefined = table;
    g_GlobalDefinedLength = static_cast<int32_t>(saved.defined.size());
}

bool Variable_Global_Load(SavedValueReader& in) {
    SavedGlobals saved;
    if (!Variable_Global_Read(in, &saved)) return false;
    Variable_Global_Prepare(saved);
    Variable_Global_Apply(saved);
    return true;
}
