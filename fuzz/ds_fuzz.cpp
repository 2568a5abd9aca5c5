// The readers of data-structure texts, JSON and CSV files over any text: json_decode, json_parse,
// every ds_*_read and load_csv must read or refuse each input without a crash, a hang, or a read or
// write outside their storage. What a reader accepts is written again and read back: from the second
// round on, writing and reading must give the same text. The text is also loaded as a CSV file into a
// grid, as load_csv does, whose every cell is read and which is written and read back through
// ds_grid_read into a grid of its size, as a game keeps one. Containers, arrays and structs made by an
// input are freed before the next (the containers destroyed, the rest collected).
#include "fuzz_builtins.h"
#include "fuzz_save_area.h"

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
#include "io/csv_file.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "support/global_world.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::filesystem::path s_saves;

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

// As load_csv: the text as a saved file, loaded into a grid. Every cell is read; the grid written as
// text must read back through ds_grid_read into a grid of its size and write the same text again.
void LoadCsv(const std::string& text) {
    FuzzSaveArea_Write(s_saves / "in.csv", text);
    const int32_t id = CSV_Load("in.csv");
    const CDS_Grid* grid = DS_GridTable.Get(id);
    if (grid == nullptr) return;
    for (int32_t y = 0; y < grid->height; ++y)
        for (int32_t x = 0; x < grid->width; ++x)
            FuzzRun("ds_grid_get", {FuzzNumber(id), FuzzNumber(x), FuzzNumber(y)});
    RValue written = FuzzCall("ds_grid_write", {FuzzNumber(id)});
    const RValue copy = FuzzNumber(DS_CreateGrid(grid->width, grid->height));
    FuzzRun("ds_grid_read", {copy, written});
    RValue again = FuzzCall("ds_grid_write", {copy});
    if (RValue_GetKind(&written) != RVK_STRING || RValue_GetKind(&again) != RVK_STRING ||
        std::strcmp(RValue_StringOrEmpty(&written), RValue_StringOrEmpty(&again)) != 0)
        std::abort();
    RValue_FreeAndSetUndefined(&again);
    RValue_FreeAndSetUndefined(&written);
}

void Exercise(const char* text) {
    RoundTrips<CDS_List>(text);
    RoundTrips<CDS_Stack>(text);
    RoundTrips<CDS_Queue>(text);
    RoundTrips<CDS_Priority>(text);
    RoundTrips<Grid>(text);
    RoundTrip<CDS_Map>(text, false);

    RValue argument = FuzzText(text);
    RValue decoded = FuzzCall("json_decode", {argument});
    if (decoded.val >= 0) {
        RValue encoded = FuzzCall("json_encode", {decoded});
        RValue again = FuzzCall("json_decode", {encoded});
        if (again.val < 0) std::abort();
        RValue_FreeAndSetUndefined(&encoded);
        DsMap_FromJsonText(text, static_cast<int32_t>(again.val));
    }
    RValue parsed = FuzzCall("json_parse", {argument});
    FuzzRun("json_stringify", {parsed});
    RValue_FreeAndSetUndefined(&parsed);
    RValue_FreeAndSetUndefined(&argument);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    Function_Data_Structures_Init();
    Json_InitFunctions();
    s_saves = FuzzSaveArea_Make("DsFuzz");
    // A loaded game's global object: a full collection after each input frees every array and struct
    // it made.
    MakeGlobalWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Exercise(text.c_str());
    LoadCsv(text);
    DS_FreeAll();
    GC_FullCollect();
    return 0;
}
