#include "input/builtins/virtual_key_builtins.h"

#include "input/virtual_keys.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

namespace {

// The record of a handle, or null after raising the error for a handle outside the table.
IOVirtualKey* KeyOf(const RValue* args) {
    const int64_t index = int64_t{Arg_GetInt32(args, 0)} - 1;
    if (index < 0 || index >= IO_VirtualKeyCount()) {
        Code_RaiseError("Illegal virtual key handle");
        return nullptr;
    }
    return &IO_VirtualKeys()[index];
}

// The arguments first to last, then the free record: a conversion that runs script code (which may
// add keys) runs before it is taken.
void F_VirtualKeyAdd(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t x = Arg_GetInt32(args, 0), y = Arg_GetInt32(args, 1), width = Arg_GetInt32(args, 2),
                  height = Arg_GetInt32(args, 3), code = Arg_GetInt32(args, 4);
    IOVirtualKey* key = IO_VirtualKey_FindFree();
    if (key == nullptr) {
        RValue_SetReal(result, -1);
        return;
    }
    key->x1 = x;
    key->y1 = y;
    key->width = width;
    key->height = height;
    key->key = code;
    key->x2 = static_cast<int32_t>(static_cast<uint32_t>(key->x1) + static_cast<uint32_t>(key->width));
    key->y2 = static_cast<int32_t>(static_cast<uint32_t>(key->y1) + static_cast<uint32_t>(key->height));
    key->reserved1 = key->reserved2 = 0;
    key->button = 0;
    key->flags = IO_VK_ACTIVE;
    // The handle is the record's place in the table: its index field comes from a loaded game state.
    RValue_SetReal(result, static_cast<double>(key - IO_VirtualKeys()) + 1);
}

void F_VirtualKeyDelete(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (const IOVirtualKey* key = KeyOf(args)) IO_VirtualKey_Delete(static_cast<int32_t>(key - IO_VirtualKeys()));
}
void F_VirtualKeyShow(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (IOVirtualKey* key = KeyOf(args)) key->flags |= IO_VK_VISIBLE;
}
void F_VirtualKeyHide(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (IOVirtualKey* key = KeyOf(args)) key->flags &= static_cast<uint16_t>(~IO_VK_VISIBLE);
}

} // namespace

void IO_VirtualKey_InitFunctions() {
    struct Row {
        const char* name;
        const char* makerName;
        BuiltinFunctionPtr function;
        int32_t arguments;
    };
    static constexpr Row kRows[] = {
        {"virtual_key_add", "Zorlik_AddVirtualKey", F_VirtualKeyAdd, 5},
        {"virtual_key_delete", "Zorlik_DeleteVirtualKey", F_VirtualKeyDelete, 1},
        {"virtual_key_show", "Zorlik_ShowVirtualKey", F_VirtualKeyShow, 1},
        {"virtual_key_hide", "Zorlik_HideVirtualKey", F_VirtualKeyHide, 1},
    };
    for (const Row& row : kRows)
        Function_Add(row.name, row.function, row.arguments);
    for (const Row& row : kRows)
        Function_Add(row.makerName, row.function, row.arguments);
}
