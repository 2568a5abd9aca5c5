/*
 * Builds vertex formats for scripts and keeps the finished ones by id. Begin creates one record in
 * g_building, each add appends an element at the current stride, and end numbers the inputs,
 * assigns an id and moves the record into the table, where the installed finder looks it up. The
 * building record and g_nextBit change together: the bit is 1 after begin and 0 once no format is
 * open. Handlers store -1 as their result first, and only a successful end replaces it.
 */
#include "gfx/vertex_format_table.h"

#include "gfx/vertex_batch.h"
#include "runtime/arg_access.h"
#include "runtime/code_error.h"
#include "runtime/code_function.h"
#include "runtime/rvalue.h"

#include <map>
#include <memory>
#include <vector>

namespace {

// Owns the vectors that the raw pointers in format refer to. Records sit behind unique_ptr, so
// handing one from g_building to the table leaves its address and those pointers unchanged.
struct FormatRecord {
    VertexFormat format{};
    std::vector<VertexFormatElement> elements;
    std::vector<VertexInputElement> inputs;

    // Points the shared view at the vectors (after every change of either).
    void Publish() {
        format.elementCount = static_cast<int>(elements.size());
        // push_back can reallocate the vector, so a pointer taken before it may dangle.
        format.elements = elements.data();
        format.inputs = inputs.empty() ? nullptr : inputs.data();
    }
};

std::map<uint32_t, std::unique_ptr<FormatRecord>>& Table() {
    // Allocated on first use and never deleted, so no static destructor takes the table down at
    // exit; VertexFormat_FreeAll only empties it.
    static auto* table = new std::map<uint32_t, std::unique_ptr<FormatRecord>>;
    return *table;
}

std::unique_ptr<FormatRecord> g_building;
// Bit for the next element. Being unsigned, it becomes 0 after 32 shifts, which AddChecked reads
// as full.
uint32_t g_nextBit = 0;
int32_t g_counter = 0;

int TypeSize(int type) {
    static const int kSizes[] = {0, 4, 8, 12, 16, 4, 4};
    return type >= 1 && type <= 6 ? kSizes[type] : 0;
}

void AddElement(FormatRecord* record, int type, int usage, uint32_t bit) {
    VertexFormat& format = record->format;
    // The stride so far is the new element's offset, so elements are packed without padding. Types
    // 3, 5 and 2 in turn get offsets 0, 12 and 16, and the stride ends at 24.
    const int offset = format.stride;
    record->elements.push_back({offset, type, usage, static_cast<int>(bit)});
    format.elementBits |= static_cast<int>(bit);
    format.stride = offset + TypeSize(type);
    format.usageMask |= 1 << usage;
    record->Publish();
}

void BuildInputElements(FormatRecord* record) {
    record->inputs.clear();
    for (const VertexFormatElement& element : record->elements) {
        // Counts the inputs already made with this usage: usages 1, 4, 2, 4 get indices 0, 0, 0,
        // 1.
        int index = 0;
        for (const VertexInputElement& earlier : record->inputs)
            index += earlier.usage == element.usage;
        record->inputs.push_back({element.usage, index, element.type, element.offset});
    }
    record->Publish();
}

// The checked add of every add built-in but the custom one.
void AddChecked(const char* name, int type, int usage) {
    if (!g_building) {
        Code_RaiseError("%s(): haven't started a new format.", name);
        return;
    }
    if (g_nextBit == 0) {
        Code_RaiseError("%s(): Too many elements", name);
        return;
    }
    AddElement(g_building.get(), type, usage, g_nextBit);
    g_nextBit <<= 1;
}

void SetNumber(RValue* result, double number) {
    RValue_SetReal(result, number);
}

void F_Begin(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue*) {
    SetNumber(result, -1);
    if (argc != 0) {
        Code_RaiseErrorText("vertex_format_begin(): Illegal argument count");
        return;
    }
    if (g_building) {
        Code_RaiseErrorText("vertex_format_begin(): Can't start a new format, still creating another one.");
        return;
    }
    g_building = std::make_unique<FormatRecord>();
    // Gives the still empty record a consistent view; inputs stays null until the format is ended.
    g_building->Publish();
    g_nextBit = 1;
}

void F_AddPosition(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetNumber(result, -1);
    AddChecked("vertex_format_add_position", 2, 1);
}

void F_AddPosition3d(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetNumber(result, -1);
    AddChecked("vertex_format_add_position_3d", 3, 1);
}

void F_AddColour(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetNumber(result, -1);
    AddChecked("vertex_format_add_colour", 5, 2);
}

void F_AddNormal(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetNumber(result, -1);
    AddChecked("vertex_format_add_normal", 3, 3);
}

void F_AddTexcoord(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetNumber(result, -1);
    AddChecked("vertex_format_add_textcoord", 2, 4);
}

void F_AddCustom(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetNumber(result, -1);
    const int type = Arg_GetInt32(args, 0);
    int usage = Arg_GetInt32(args, 1);
    if (type < 1 || type > 6) {
        Code_RaiseErrorText("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < 1 || usage > 14) {
        Code_RaiseErrorText("vertex_format_add_custom(): illegal usage");
        return;
    }
    if (!g_building) {
        Code_RaiseErrorText("vertex_format_add_custom(): haven't started a new format.");
        return;
    }
    // Blend weights and indices are stored as texture coordinates, so they share that numbering:
    // usage 4 followed by 5 gives texture coordinates 0 and 1.
    if (usage == 5 || usage == 6) usage = 4;
    AddElement(g_building.get(), type, usage, g_nextBit);
    g_nextBit <<= 1;
}

void F_End(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    SetNumber(result, -1);
    if (!g_building) {
        Code_RaiseErrorText("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    // The number goes below the id bit: counter 5 gives 0x1000005.
    const uint32_t id = static_cast<uint32_t>(g_counter) | kVertexFormatIdBit;
    ++g_counter;
    g_building->format.id = static_cast<int>(id);
    // Must come before the move below, which leaves g_building null and so lets the next begin
    // succeed.
    BuildInputElements(g_building.get());
    Table()[id] = std::move(g_building);
    g_nextBit = 0;
    SetNumber(result, id);
}

void F_Delete(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    SetNumber(result, -1);
    const auto id = static_cast<uint32_t>(Arg_GetInt32(args, 0));
    // Submits pending vertices while the record still exists, since erasing it frees the elements
    // and inputs its format points to. An id not in the table erases nothing.
    GR_Batch_Flush();
    Table().erase(id);
}

} // namespace

const VertexFormat* VertexFormat_FindInTable(uint32_t id) {
    const auto found = Table().find(id);
    // The pointer is borrowed from the table and dies with the record, on delete or
    // VertexFormat_FreeAll.
    return found != Table().end() ? &found->second->format : nullptr;
}

void VertexFormat_FreeAll() {
    GR_Batch_Flush();
    Table().clear();
    g_building.reset();
    g_nextBit = 0;
}

void VertexFormat_InitFunctions() {
    // Until this runs, VertexFormat_Find does not reach this table.
    VertexFormat_SetFinder(VertexFormat_FindInTable);
    Function_Add("vertex_format_begin", F_Begin, 0);
    Function_Add("vertex_format_add_position", F_AddPosition, 0);
    Function_Add("vertex_format_add_position_3d", F_AddPosition3d, 0);
    Function_Add("vertex_format_add_colour", F_AddColour, 0);
    Function_Add("vertex_format_add_color", F_AddColour, 0);
    Function_Add("vertex_format_add_normal", F_AddNormal, 0);
    Function_Add("vertex_format_add_textcoord", F_AddTexcoord, 0);
    Function_Add("vertex_format_add_texcoord", F_AddTexcoord, 0);
    Function_Add("vertex_format_add_custom", F_AddCustom, 2);
    Function_Add("vertex_format_end", F_End, 0);
    Function_Add("vertex_format_delete", F_Delete, 1);
}
