// The readers of data-structure texts and JSON over any text: json_decode, json_parse and every
// ds_*_read must read or refuse each input without a crash, a hang, or a read or write outside their
// storage. What a reader accepts is written again and read back: from the second round on, writing
// and reading must give the same text. Containers, arrays and structs made by an input are freed
// before the next (the containers destroyed, the rest collected).
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "builtins/json/json_builtins.h"
#include "builtins/json/json_ds.h"
#include "runtime/errors/kvl_exception.h"
#include "runtime/registries/code_function.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "support/global_world.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

RValue Undefined() {
    RValue value{};
    value.kind = RVK_UNDEFINED;
    return value;
}

// Calls a registered built-in on the arguments; a script error it raises ends the call.
RValue Call(const char* name, RValue* args, int32_t count) {
    BuiltinFunctionPtr function = nullptr;
    Function_GetById(Function_FindBuiltin(name), nullptr, &function, nullptr);
    RValue result = Undefined();
    try {
        function(&result, nullptr, nullptr, count, args);
    } catch (const QXKVLException&) {
    }
    return result;
}

std::string TakeText(char* text) {
    std::string copy = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return copy;
}

// The readers of the kinds: a map's takes no legacy flag.
template <typename T> bool Read(T& container, const char* text, bool legacy) {
    return container.ReadString(text, legacy);
}
template <> bool Read(CDS_Map& map, const char* text, bool) {
    return map.ReadString(text);
}

// Whether a container read from the text of another holds what that one held: the same text. A map
// keyed by arrays or structs reads back new ones, whose identities order it anew, so maps compare
// their sizes.
template <typename T> bool Same(const T& read, const T&, const std::string& text) {
    return TakeText(read.WriteString()) == text;
}
template <> bool Same(const CDS_Map& read, const CDS_Map& written, const std::string&) {
    return read.Count() == written.Count();
}

// Reads text into a new container; when it is accepted, writes it and reads that back twice (as
// current texts), and requires the last read to hold what was written.
template <typename T> void RoundTrip(const char* text, bool legacy) {
    T first{};
    if (!Read(first, text, legacy)) return;
    const std::string once = TakeText(first.WriteString());
    T second{};
    if (!Read(second, once.c_str(), false)) std::abort();
    const std::string twice = TakeText(second.WriteString());
    T third{};
    if (!Read(third, twice.c_str(), false) || !Same(third, second, twice)) std::abort();
}

template <typename T> void RoundTrips(const char* text) {
    RoundTrip<T>(text, false);
    RoundTrip<T>(text, true);
}

// A grid has no default size; this one starts empty.
struct Grid : CDS_Grid {
    Grid() : CDS_Grid(0, 0) {}
};

void Exercise(const char* text) {
    RoundTrips<CDS_List>(text);
    RoundTrips<CDS_Stack>(text);
    RoundTrips<CDS_Queue>(text);
    RoundTrips<CDS_Priority>(text);
    RoundTrips<Grid>(text);
    RoundTrip<CDS_Map>(text, false);

    RValue argument = Undefined();
    RValue_SetString(&argument, text);
    RValue decoded = Call("json_decode", &argument, 1);
    if (decoded.val >= 0) {
        RValue encoded = Call("json_encode", &decoded, 1);
        RValue again = Call("json_decode", &encoded, 1);
        if (again.val < 0) std::abort();
        RValue_FreeAndSetUndefined(&encoded);
        DsMap_FromJsonText(text, static_cast<int32_t>(again.val));
    }
    RValue parsed = Call("json_parse", &argument, 1);
    RValue printed = Call("json_stringify", &parsed, 1);
    RValue_FreeAndSetUndefined(&printed);
    RValue_FreeAndSetUndefined(&parsed);
    RValue_FreeAndSetUndefined(&argument);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    Function_Data_Structures_Init();
    Json_InitFunctions();
    // A loaded game's global object: a full collection after each input frees every array and struct
    // it made.
    MakeGlobalWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Exercise(text.c_str());
    DS_FreeAll();
    GC_FullCollect();
    return 0;
}
