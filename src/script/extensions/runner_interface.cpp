/*
 * Fills the function table that native libraries receive, mostly with small adapters that give the
 * runner's own routines the exact signatures the table needs. Extension_FillRunnerInterface clears
 * the table, sets the entries this layer can supply, then passes it to Extension_FillFileEntries
 * and last to the installed service. An entry that none of them sets stays null. The struct
 * adapters reach the object through StructOf, and the only state kept here is one word that
 * libraries may share.
 */
#include "script/extensions/runner_interface.h"

#include "base/console/console.h"
#include "base/containers/hash.h"
#include "base/memory/memory_manager.h"
#include "base/threads/mutex.h"
#include "base/time/timing.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/code_error.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "script/extensions/extension_options.h"
#include "script/extensions/extension_services.h"
#include "script/extensions/function_lookup.h"
#include "script/extensions/runner_interface_fill.h"
#include "script/vm/compiled_calls.h"
#include "script/code/script_table.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The word that entry 54 hands out: the runner neither reads nor writes it.
int32_t g_RunnerWord = 0;

// The formatted text goes out as an argument of "%s": passed as the format itself, a percent sign
// in it would be read as a conversion.
void PrintDebug(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugConsole().Output("%s", text);
}

void PrintRelease(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // Formatting runs twice, to measure and to write, and the first run uses up args, so the
    // second needs its own copy taken beforehand.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // For "abc" length is 3; the string holds 3 characters and the size given below is 4, because
    // vsnprintf also writes the terminator. A formatting error gives a negative length and prints
    // an empty text.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    ReleaseConsole().Output("%s", text.c_str());
}

// The argument list is closed before the raise, so nothing stays open if the raise does not
// return.
void RaiseError(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Code_RaiseErrorText(text);
}

// A negative size becomes 0; converted straight to size_t, -1 would ask for the largest size there
// is.
void* Alloc(int32_t size) {
    return MemoryManager_Alloc(size > 0 ? static_cast<size_t>(size) : 0, __FILE__, __LINE__, false);
}
void* Realloc(void* memory, int32_t size) {
    return MemoryManager_Realloc(memory, size > 0 ? static_cast<size_t>(size) : 0, __FILE__, __LINE__);
}

bool ArgBool(RValue* args, int32_t i) {
    return Arg_GetBool(args, i);
}
float ArgFloat(RValue* args, int32_t i) {
    return Arg_GetFloat(args, i);
}
double ArgReal(RValue* args, int32_t i) {
    return Arg_GetReal(args, i);
}
int32_t ArgInt32(RValue* args, int32_t i) {
    return Arg_GetInt32(args, i);
}
uint32_t ArgUint32(RValue* args, int32_t i) {
    return Arg_GetUint32(args, i);
}
int64_t ArgInt64(RValue* args, int32_t i) {
    return Arg_GetInt64(args, i);
}
void* ArgPointer(RValue* args, int32_t i) {
    return Arg_GetPointer(args, i);
}
int64_t ArgPointerOrInt(RValue* args, int32_t i) {
    return Arg_GetPtrOrInt(args, i);
}
const char* ArgText(RValue* args, int32_t i) {
    return Arg_GetString(args, i);
}

bool ValueBool(RValue* value) {
    return RValue_ToBool(value);
}
// A plain number is read straight from the value; other kinds go through the conversion.
double ValueReal(RValue* value) {
    return RValue_GetKind(value) == RVK_NUMBER ? value->val : RValue_ToReal(value);
}
void* ValuePointer(RValue* value) {
    return RValue_ToPointer(value);
}
int64_t ValueInt64(RValue* value) {
    return RValue_ToInt64(value);
}
int32_t ValueInt32(RValue* value) {
    return RValue_ToInt32(value);
}
uint32_t ValueHash(RValue* value) {
    return RValue_ToHash(value);
}

void ArraySet(RValue* target, RValue* value, QXObjectBase* self, int32_t index) {
    // The interface's write answers nothing: a refused write has raised its error (an index error
    // waits in g_ArrayIndexError) as a script's own write does, and the target is whole either way.
    (void)RValue_ArraySetValue(target, value, self, index);
}
void ValueCopy(RValue* destination, const RValue* source) {
    RValue_Copy(destination, source);
}
int32_t ValueKind(const RValue* value) {
    return static_cast<int32_t>(RValue_GetKind(value));
}
void ValueRelease(RValue* value) {
    RValue_FreeAndSetUndefined(value);
}
void ValueSetText(RValue* value, const char* text) {
    RValue_SetString(value, text != nullptr ? text : "");
}

void ValueSetRealArray(RValue* value, int32_t count, const double* numbers) {
    RValue_FreeAndSetUndefined(value);
    if (count <= 0) {
        // No elements still means an array: without this branch the loop would write nothing and
        // leave the value undefined.
        value->arr = RefArray_New();
        value->kind = RVK_ARRAY;
        return;
    }
    // The last element first, so the array grows once: a refused growth leaves it empty.
    bool written = true;
    // With count 3 the elements are written in the order 2, 1, 0; written turns false on the first
    // refusal and stops the loop.
    for (int32_t i = count - 1; written && i >= 0; --i) {
        RValue number;
        RValue_SetReal(&number, numbers[i]);
        written = RValue_ArraySetValue(value, &number, nullptr, i);
    }
}

Mutex* MutexCreate(const char* name) {
    return new Mutex(name != nullptr ? name : "extension");
}
// Deleting null does nothing, while MutexLock and MutexUnlock need a real mutex.
void MutexDestroy(Mutex* mutex) {
    delete mutex;
}
void MutexLock(Mutex* mutex) {
    mutex->Lock();
}
void MutexUnlock(Mutex* mutex) {
    mutex->Unlock();
}

// The struct that a value holds, or null.
QXObjectBase* StructOf(const RValue* value) {
    return value != nullptr && RValue_GetKind(value) == RVK_OBJECT ? value->obj : nullptr;
}

// What the value held is released first, so memory that was never initialised must not be passed.
void StructCreate(RValue* value) {
    RValue_FreeAndSetUndefined(value);
    VM_CreateStruct(value);
}
// The adders share one pattern: StructOf answers null for anything but a struct, and the call then
// does nothing and reports nothing.
void StructAddBool(RValue* value, const char* key, bool member) {
    if (QXObjectBase* object = StructOf(value)) object->AddBool(key, member ? 1 : 0, 0);
}
void StructAddReal(RValue* value, const char* key, double member) {
    if (QXObjectBase* object = StructOf(value)) object->AddReal(key, member, 0);
}
void StructAddInt32(RValue* value, const char* key, int32_t member) {
    if (QXObjectBase* object = StructOf(value)) object->AddInt(key, member, 0);
}
void StructAddValue(RValue* value, const char* key, const RValue* member) {
    if (QXObjectBase* object = StructOf(value)) object->AddRValue(key, member, 0);
}
void StructAddText(RValue* value, const char* key, const char* member) {
    if (QXObjectBase* object = StructOf(value)) object->AddString(key, member != nullptr ? member : "", 0);
}
void StructAddInt64(RValue* value, const char* key, int64_t member) {
    if (QXObjectBase* object = StructOf(value)) object->AddInt64(key, member, 0);
}
RValue* StructGetMember(RValue* value, const char* key) {
    QXObjectBase* object = StructOf(value);
    return object != nullptr && key != nullptr ? object->FindVariable(key) : nullptr;
}
// count is read as the room in keys and written back as the number of names stored, while the
// answer is the total. With 5 members and room for 3 it stores 3 names, sets count to 3 and
// returns 5.
int32_t StructGetKeys(RValue* value, const char** keys, int32_t* count) {
    QXObjectBase* object = StructOf(value);
    const int32_t room = count != nullptr ? *count : 0;
    int32_t written = 0;
    int32_t members = 0;
    // A struct may have no slot map; it then counts as having no members.
    if (object != nullptr && object->slotMap != nullptr) {
        members = object->slotMap->Count();
        object->slotMap->ForEach([&](ObjectSlotMap::Element& entry) {
            if (written < room && keys != nullptr) keys[written++] = Code_Variable_GetName(entry.key);
        });
    }
    if (count != nullptr) *count = written;
    return members;
}
// The message counts arguments from 1, the table from 0: index 0 is reported as argument 1. The
// index itself is not checked against the argument count.
RValue* ArgStruct(RValue* args, int32_t index) {
    if (StructOf(&args[index]) != nullptr) return &args[index];
    Code_RaiseError("%s argument %d incorrect type (%s) expecting a struct (object)",
                    Arg_CurrentBuiltinName(), index + 1, RValue_KindName(&args[index]));
    return nullptr;
}

uint8_t RunnerFlag() {
    return 0;
}

// -1 means not an array, which keeps that case apart from an empty array with length 0.
int32_t ValueArrayLength(const RValue* value) {
    return RValue_GetKind(value) == RVK_ARRAY && value->arr != nullptr ? RefArray_GetLength(value->arr) : -1;
}

} // namespace

void Extension_FillRunnerInterface(QXRunnerInterface* table) {
    *table = QXRunnerInterface{};
    table->PrintDebug = PrintDebug;
    table->PrintRelease = PrintRelease;
    table->RaiseError = RaiseError;
    table->Alloc = Alloc;
    table->Realloc = Realloc;
    // Pairs with Alloc and Realloc above, which draw on the same memory manager.
    table->Free = MemoryManager_Free;
    table->DuplicateText = VM_StrDup;
    table->ArgBool = ArgBool;
    table->ArgFloat = ArgFloat;
    table->ArgReal = ArgReal;
    table->ArgInt32 = ArgInt32;
    table->ArgUint32 = ArgUint32;
    table->ArgInt64 = ArgInt64;
    table->ArgPointer = ArgPointer;
    table->ArgPointerOrInt = ArgPointerOrInt;
    table->ArgText = ArgText;
    table->ValueBool = ValueBool;
    table->ValueReal = ValueReal;
    table->ValuePointer = ValuePointer;
    table->ValueInt64 = ValueInt64;
    table->ValueInt32 = ValueInt32;
    table->ValueHash = ValueHash;
    table->ArraySet = ArraySet;
    table->ElementGet = RValue_GetProperty;
    table->ValueCopy = ValueCopy;
    table->ValueKind = ValueKind;
    table->ValueRelease = ValueRelease;
    table->ValueSetText = ValueSetText;
    table->ValueSetRealArray = ValueSetRealArray;
    table->ScriptFind = Script_FindByName;
    table->FunctionFind = Function_Find;
    table->ClockMicroseconds = Timing_GetMicroseconds;
    table->SleepMicroseconds = Timing_SleepMicroseconds;
    table->MutexCreate = MutexCreate;
    table->MutexDestroy = MutexDestroy;
    table->MutexLock = MutexLock;
    table->MutexUnlock = MutexUnlock;
    // One word for the whole process: each filled table points to the same address.
    table->RunnerWord = &g_RunnerWord;
    table->ValueKindName = RValue_KindName;
    table->StructCreate = StructCreate;
    table->StructAddBool = StructAddBool;
    table->StructAddReal = StructAddReal;
    table->StructAddInt32 = StructAddInt32;
    table->StructAddValue = StructAddValue;
    table->StructAddText = StructAddText;
    table->StructAddInt32Alt = StructAddInt32;
    table->StructAddInt64 = StructAddInt64;
    table->StructGetMember = StructGetMember;
    table->StructGetKeys = StructGetKeys;
    table->ArgStruct = ArgStruct;
    table->ExtensionOptionValue = Extension_OptionValueByName;
    table->ExtensionOptionText = Extension_OptionTextByName;
    table->ExtensionOptionReal = Extension_OptionRealByName;
    table->RunnerFlag = RunnerFlag;
    table->ValueArrayLength = ValueArrayLength;
    // The two fillers run last and get the whole table, so anything they set replaces what stands
    // there.
    Extension_FillFileEntries(table);
    const ExtensionServices& services = Extension_Services();
    if (services.fillRunnerInterface != nullptr) services.fillRunnerInterface(table);
}
