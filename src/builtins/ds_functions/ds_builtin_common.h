// What the ds_* built-ins share: the live test of an id, the shapes of their results, and the
// built-ins that every container kind has in the same form (create, destroy, clear, copy, size, empty,
// write and read), as templates over the kind's class and id table.
#pragma once

#include "builtins/ds/ds_tables.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/arg_settle.h"
#include "runtime/values/code_error.h"

#include <cstdint>

class QXObjectBase;
struct RValue;

// The container of a live id; otherwise raises "Data structure with index does not exist." and
// answers null (when the error comes back).
template <typename T> T* DS_Live(DsIdTable<T>& table, int32_t id) {
    T* container = table.Get(id);
    if (container == nullptr) Code_RaiseErrorText("Data structure with index does not exist.");
    return container;
}

// A ds built-in over body that runs under DsMutex. The arguments it reads as numbers and texts (shape)
// are settled before the lock is taken: a struct's valueOf or toString runs no script code while the
// lock is held, nor after body has taken a container.
template <BuiltinFunctionPtr body, ArgShape shape>
void DS_Locked(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc, RValue* args) {
    const SettledArgs settled(argc, args, shape);
    if (JS_IsUnwinding()) return;
    DsMutexLock lock;
    body(result, self, other, argc, settled.Args());
}

// The shapes of the locked built-ins: the id alone; the id and a position or a second id; the read
// built-ins' id, text and flag.
constexpr ArgShape kDsId{ArgBits(0)};
constexpr ArgShape kDsIdAndNumber{ArgBits(0, 1)};
constexpr ArgShape kDsRead{ArgBits(0, 2), ArgBits(1)};

// *result (released first) := a number.
void DS_ReturnNumber(RValue* result, double number);
// *result (released first) := undefined.
void DS_ReturnUndefined(RValue* result);
// *result (released first) := a copy of value as stored.
void DS_ReturnCopy(RValue* result, const RValue* value);
// *result (released first) := a copy of value with the top byte of its kind word cleared, so the
// nested-container marks stay with the container.
void DS_ReturnUnmarked(RValue* result, const RValue* value);
// *result := a copy of the slot, or undefined for none.
void DS_ReturnSlot(RValue* result, const RValue* slot);
// *result (released first) := a string of text, which is then freed (a memory-manager text).
void DS_ReturnText(RValue* result, char* text);

// The built-ins of one container kind T held in table.
template <typename T, DsIdTable<T>& table> struct DsBuiltins {
    static T* Live(const RValue* args, int index = 0) { return DS_Live(table, Arg_GetInt32(args, index)); }

    // A new empty container; its id.
    static void Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
        T* container = new T();
        const int32_t id = table.Add(container);
        if (id < 0) delete container;
        DS_ReturnNumber(result, id);
    }
    // Destroys a live container; an empty slot raises the id error too.
    static void Destroy(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
        const int32_t id = Arg_GetInt32(args, 0);
        if (DS_Live(table, id) != nullptr) delete table.Take(id);
    }
    // ds_map_destroy and ds_list_destroy: an id outside the table raises the id error, an emptied slot
    // does nothing, a live id is destroyed by destroy. Run under DsMutex (DS_Locked).
    template <void (*destroy)(int32_t)>
    static void DestroyInTable(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
        const int32_t id = Arg_GetInt32(args, 0);
        if (id < 0 || id >= table.length) {
            Code_RaiseErrorText("Data structure with index does not exist.");
            return;
        }
        destroy(id);
    }
    static void Clear(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
        if (T* container = Live(args)) container->Clear();
    }
    // (destination, source): both must be live.
    static void Copy(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
        const int32_t sourceId = Arg_GetInt32(args, 1);
        T* container = Live(args);
        if (container == nullptr) return;
        if (const T* source = DS_Live(table, sourceId)) container->Assign(source);
    }
    static void Size(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
        if (const T* container = Live(args)) DS_ReturnNumber(result, container->Size());
    }
    static void Empty(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
        if (const T* container = Live(args)) DS_ReturnNumber(result, container->Empty() ? 1 : 0);
    }
    static void Write(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
        if (const T* container = Live(args)) DS_ReturnText(result, container->WriteString());
    }
    // (container, text [, legacy]): legacy when a third argument is given that is above 0 as an integer.
    static void Read(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
        const int32_t id = Arg_GetInt32(args, 0);
        const char* text = Arg_GetString(args, 1);
        const bool legacy = argc > 2 && Arg_GetInt32(args, 2) > 0;
        // A text refused (memory included) leaves the container as it was: the built-in answers nothing.
        if (T* container = DS_Live(table, id)) (void)container->ReadString(text, legacy);
    }
};
