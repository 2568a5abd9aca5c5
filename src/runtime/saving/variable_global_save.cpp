// The globals block of saved game states.
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "runtime/registries/variable_global.h"
#include "runtime/saving/saved_values.h"
#include "runtime/saving/value_record.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"


extern uint8_t* g_GlobalDefined;
extern int32_t g_GlobalDefinedLength;

// Covers a read that stopped halfway as well as a block never applied; after Variable_Global_Apply
// the vector is empty and the loop does nothing.
SavedGlobals::~SavedGlobals() {
    for (RValue& value : values)
        RValue_FreeAndSetUndefined(&value);
}

void Variable_Global_Save(SavedValueWriter& out) {
    QXObjectBase* global = GC_GetGlobalObject();
    out.I32(g_GlobalVariableCount);
    // Stands in for each slot when there is no global struct, so the block still holds as many
    // records as the count before it announces.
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
    // The count equals g_GlobalVariableCount by now, so a damaged state cannot ask for some other
    // size here.
    out->values.reserve(static_cast<size_t>(count));
    for (int32_t id = 0; id < count; ++id) {
        out->values.emplace_back();
        // RValue_ReadFromBuffer releases the old value by its kind first, so the new element needs
        // a valid kind. It is already in the vector, where the destructor finds it if the read
        // fails.
        RValue_SetUndefined(&out->values.back());
        if (!RValue_ReadFromBuffer(&out->values.back(), in)) return false;
    }
    const int32_t flags = in.I32();
    // Each flag takes 4 bytes in the state but one in the table: 10000 flags need 40000 bytes
    // left. The product is 64-bit, so a large count cannot wrap past the test.
    if (in.Failed() || flags < 0 || static_cast<uint64_t>(flags) * 4 > in.Remaining()) return false;
    // With no flags the table stays null and the length 0, and after Apply
    // Variable_Global_IsDefined answers 0 for each id.
    if (flags == 0) return true;
    // The table that replaces the defined flags is made here, so that applying them cannot fail.
    out->defined.reset(
        static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(flags), __FILE__, __LINE__, false)));
    if (out->defined == nullptr) return false;
    for (int32_t i = 0; i < flags; ++i)
        out->defined.get()[i] = in.I32() != 0;
    out->definedLength = flags;
    // A read that fails inside the loop yields 0 and does not stop it, so the failure is caught
    // here.
    return !in.Failed();
}

void Variable_Global_Prepare(SavedGlobals& saved) {
    // The defined-flags table was made by the read; only the slots are left to make.
    if (QXObjectBase* global = GC_GetGlobalObject()) {
        // Slots made here are found again by Apply, which is why this must run before it.
        GCOwnerScope owner(global);
        for (size_t id = 0; id < saved.values.size(); ++id)
            global->GetOrCreateSlotById(static_cast<int32_t>(id));
    }
}

void Variable_Global_Apply(SavedGlobals& saved) {
    if (QXObjectBase* global = GC_GetGlobalObject()) {
        GCOwnerScope owner(global);
        for (size_t id = 0; id < saved.values.size(); ++id)
            RValue_Copy(global->GetOrCreateSlotById(static_cast<int32_t>(id)), &saved.values[id]);
    }
    for (RValue& value : saved.values)
        RValue_FreeAndSetUndefined(&value);
    saved.values.clear();
    // The old table is freed before its pointer is overwritten, or it would leak. release() then
    // passes ownership to the global, so the SavedGlobals destructor does not free the table in
    // use.
    Variable_Global_FreeDefined();
    g_GlobalDefined = saved.defined.release();
    g_GlobalDefinedLength = saved.definedLength;
    saved.definedLength = 0;
}

bool Variable_Global_Load(SavedValueReader& in) {
    SavedGlobals saved;
    if (!Variable_Global_Read(in, &saved)) return false;
    Variable_Global_Prepare(saved);
    Variable_Global_Apply(saved);
    return true;
}
