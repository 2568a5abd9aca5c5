/*
 * Gives scripts access to the settings of a nine-slice object and manages the vertex storage it
 * caches. The constructor tags the object, registers it with the garbage collector and sets up the
 * accessors listed in kMembers through one shared prototype pointer. Each accessor first checks
 * the tag of the object it was called on and does nothing for another kind; the size and tile-mode
 * setters also set the changed flag. The geometry collects vertices one at a time in two parallel
 * arrays that grow by doubling and are released with the object.
 */
#include "sprite/nine_slice.h"

#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "runtime/gc/gc.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <initializer_list>

namespace {

QXObjectBase* s_prototype = nullptr;

// The kind is tested before the cast because an accessor receives its object only as the base
// type; callers must handle the null result.
CNineSliceData* NineSliceOf(QXObjectBase* self) {
    return self != nullptr && self->objectKind == OBJECT_KIND_NINESLICE ? static_cast<CNineSliceData*>(self)
                                                                       : nullptr;
}

// True (after raising the error) when a member without elements was reached through an index.
bool IndexedWithoutElements(int32_t argc, int32_t indexArgument) {
    // An index arrives as an extra argument: a getter finds it at position 0, a setter at 1, after
    // the value.
    if (argc <= indexArgument) return false;
    Code_RaiseError("trying to index a property which is not an array");
    return true;
}

// The element index of an indexed tile-mode access, or false after raising the range error.
bool ModeIndex(const RValue& argument, int32_t* index) {
    // The payload is read as a 64-bit integer without conversion, and the range is tested before
    // narrowing: 4294967296 narrowed first would pass as 0.
    const int64_t requested = argument.v64;
    if (requested >= 0 && requested < kNineSliceTileModes) {
        *index = static_cast<int32_t>(requested);
        return true;
    }
    Code_RaiseError("trying to access index %d from an array with %d elements", static_cast<int32_t>(requested),
                    kNineSliceTileModes);
    return false;
}

// The getter and setter of one of the four sizes.
template <int32_t CNineSliceData::*Field>
void GetSize(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    CNineSliceData* data = NineSliceOf(self);
    if (data == nullptr || IndexedWithoutElements(argc, 0)) return;
    RValue_SetReal(result, data->*Field);
}

template <int32_t CNineSliceData::*Field>
void SetSize(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CNineSliceData* data = NineSliceOf(self);
    if (data == nullptr || argc < 1 || IndexedWithoutElements(argc, 1)) return;
    data->*Field = RValue_ToInt32(&args[0]);
    data->changed = 1;
}

void GetEnabled(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue*) {
    CNineSliceData* data = NineSliceOf(self);
    if (data == nullptr || IndexedWithoutElements(argc, 0)) return;
    RValue_SetReal(result, data->enabled ? 1.0 : 0.0);
}

void SetEnabled(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CNineSliceData* data = NineSliceOf(self);
    if (data == nullptr || argc < 1 || IndexedWithoutElements(argc, 1)) return;
    // Unlike the size setters, this leaves the changed flag alone.
    data->enabled = RValue_ToBool(&args[0]) ? 1 : 0;
}

void GetTileMode(QXObjectBase* self, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    CNineSliceData* data = NineSliceOf(self);
    if (data == nullptr) return;
    // With an index one mode is returned. Without, the result is a new array holding copies, so
    // editing that array changes nothing here until it is assigned back.
    if (argc >= 1) {
        int32_t index = 0;
        if (ModeIndex(args[0], &index)) RValue_SetReal(result, data->tileModes[index]);
        return;
    }
    // The items are made and filled first: an array that cannot have them is not made, and the result
    // stays as the caller prepared it.
    MemoryManagerPtr<RValue> items(static_cast<RValue*>(
        MemoryManager_Alloc(sizeof(RValue) * kNineSliceTileModes, __FILE__, __LINE__, true)));
    if (items == nullptr) return;
    for (int32_t i = 0; i < kNineSliceTileModes; ++i)
        RValue_SetReal(&items.get()[i], data->tileModes[i]);
    RefDynamicArrayOfRValue* modes = RefArray_New();
    // The array takes over the items, so the smart pointer must let go of them or they would be
    // freed at return.
    modes->items = items.release();
    modes->length = kNineSliceTileModes;
    result->v64 = 0;
    result->flags = 0;
    result->arr = modes;
    result->kind = RVK_ARRAY;
}

void SetTileMode(QXObjectBase* self, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    CNineSliceData* data = NineSliceOf(self);
    if (data == nullptr || argc < 1) return;
    if (argc >= 2) {
        int32_t index = 0;
        if (!ModeIndex(args[1], &index)) return;
        data->tileModes[index] = RValue_ToInt32(&args[0]);
        data->changed = 1;
        return;
    }
    // A value that is not an array is ignored without an error.
    if (RValue_GetKind(&args[0]) != RVK_ARRAY) return;
    const RefDynamicArrayOfRValue* array = args[0].arr;
    // A null array counts as length 0 and ends in the too-small error. Longer arrays are accepted,
    // and only the first kNineSliceTileModes items are used.
    const int32_t length = array != nullptr ? array->length : 0;
    if (length > 0 && array->items == nullptr) {
        Code_RaiseError("Invalid array passed to tilemode property");
        return;
    }
    if (length < kNineSliceTileModes) {
        Code_RaiseError("Array passed to tilemode property is too small - should have %d elements",
                        kNineSliceTileModes);
        return;
    }
    // The items are copied, then converted: a struct's valueOf may resize the array.
    HeldValue items[kNineSliceTileModes];
    HeldValue_CopyItems(items, array, kNineSliceTileModes);
    for (int32_t i = 0; i < kNineSliceTileModes; ++i) {
        int32_t mode = RValue_ToInt32(&items[i].value);
        // An array with a mode outside 0 to 4 is not rejected: a 7, for example, is reported on
        // the debug console and stored as 0.
        if (mode < 0 || mode > 4) {
            DebugConsole().Output(
                "Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n", mode);
            mode = 0;
        }
        data->tileModes[i] = mode;
    }
    data->changed = 1;
}

constexpr PrototypeAccessorRow kMembers[] = {
    {"left", GetSize<&CNineSliceData::left>, SetSize<&CNineSliceData::left>},
    {"top", GetSize<&CNineSliceData::top>, SetSize<&CNineSliceData::top>},
    {"right", GetSize<&CNineSliceData::right>, SetSize<&CNineSliceData::right>},
    {"bottom", GetSize<&CNineSliceData::bottom>, SetSize<&CNineSliceData::bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

} // namespace

CNineSliceData::CNineSliceData() : QXObjectBase(0, RVK_UNSET) {
    // NineSliceOf tests this tag; without it the accessors would ignore the object.
    objectKind = OBJECT_KIND_NINESLICE;
    GC_RegisterObject(this);
    InitPrototypeAccessors(&s_prototype, "NineSlice", "NineSlicePrototype", kMembers,
                           static_cast<int32_t>(sizeof kMembers / sizeof kMembers[0]));
}

CNineSliceData::~CNineSliceData() {
    FreeCaches();
}

void CNineSliceData::FreeCaches() {
    geometry.Free();
}

bool NineSliceGeometry::AddVertex(float x, float y, float u, float v) {
    // Capacity counts vertices, each two floats per array: it goes 0, 1, 2, 4, 8, and growing to 8
    // asks for 64 bytes. It is raised only when both arrays have grown; if the second fails, the
    // first is merely larger than capacity says, and the next call asks for the same size again.
    if (count == capacity) {
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        const size_t bytes = static_cast<size_t>(grown) * 2 * sizeof(float);
        // In place: an array that cannot grow stays as it was, and the capacity with it.
        for (void** block : {reinterpret_cast<void**>(&positions), reinterpret_cast<void**>(&uvs)})
            if (MemoryManager_ReallocInPlace(block, bytes, __FILE__, __LINE__) == nullptr) return false;
        capacity = grown;
    }
    // Coordinates are stored in pairs, so vertex 3 lands at elements 6 and 7 of both arrays.
    positions[2 * count] = x;
    positions[2 * count + 1] = y;
    uvs[2 * count] = u;
    uvs[2 * count + 1] = v;
    ++count;
    return true;
}

void NineSliceGeometry::Free() {
    MemoryManager_Free(positions);
    MemoryManager_Free(uvs);
    // Resetting the pointers and counts leaves an empty geometry that AddVertex can fill again
    // from a capacity of 1.
    positions = uvs = nullptr;
    capacity = count = 0;
}
