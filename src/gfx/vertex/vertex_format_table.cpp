#include "gfx/vertex/vertex_format_table.h"

#include "gfx/vertex/vertex_batch.h"

#include <map>
#include <memory>
#include <vector>

namespace {

struct FormatRecord {
    VertexFormat format{};
    std::vector<VertexFormatElement> elements;
    std::vector<VertexInputElement> inputs;

    // Points the shared view at the vectors (after every change of either).
    void Publish() {
        format.elementCount = static_cast<int>(elements.size());
        format.elements = elements.data();
        format.inputs = inputs.empty() ? nullptr : inputs.data();
    }
};

std::map<uint32_t, std::unique_ptr<FormatRecord>>& Table() {
    static auto* table = new std::map<uint32_t, std::unique_ptr<FormatRecord>>;
    return *table;
}

std::unique_ptr<FormatRecord> g_building;
// The format of the latest lookup: the writers and the batcher ask for one id many times in a row.
// Forgotten whenever the table changes.
uint32_t g_lastId = 0;
const VertexFormat* g_last = nullptr;
uint32_t g_nextBit = 0;
CIdCounter g_counter(0, static_cast<int32_t>(kVertexFormatIdBit) - 1);

int TypeSize(int type) {
    static const int kSizes[] = {0, 4, 8, 12, 16, 4, 4};
    return type >= 1 && type <= 6 ? kSizes[type] : 0;
}

// The input elements of a format's elements: each usage numbered in the order it comes.
std::vector<VertexInputElement> InputElements(const std::vector<VertexFormatElement>& elements) {
    std::vector<VertexInputElement> inputs;
    inputs.reserve(elements.size());
    for (const VertexFormatElement& element : elements) {
        int index = 0;
        for (const VertexInputElement& earlier : inputs)
            index += earlier.usage == element.usage;
        inputs.push_back({element.usage, index, element.type, element.offset});
    }
    return inputs;
}

} // namespace

bool VertexFormat_Begin() {
    if (g_building) return false;
    g_building = std::make_unique<FormatRecord>();
    g_building->Publish();
    g_nextBit = 1;
    return true;
}

bool VertexFormat_Building() {
    return g_building != nullptr;
}

bool VertexFormat_HasElementBit() {
    return g_nextBit != 0;
}

bool VertexFormat_AddElement(int type, int usage) {
    if (!g_building) return false;
    FormatRecord* record = g_building.get();
    VertexFormat& format = record->format;
    const int offset = format.stride;
    record->elements.push_back({offset, type, usage, static_cast<int>(g_nextBit)});
    format.elementBits |= static_cast<int>(g_nextBit);
    format.stride = offset + TypeSize(type);
    format.usageMask |= 1 << usage;
    record->Publish();
    g_nextBit <<= 1;
    return true;
}

int32_t VertexFormat_End() {
    if (!g_building) return -1;
    // The running number fills the bits below the id bit.
    const int32_t number = g_counter.Take(
        [](int32_t taken) { return Table().count(static_cast<uint32_t>(taken) | kVertexFormatIdBit) != 0; });
    if (number < 0) {
        g_building.reset();
        g_nextBit = 0;
        return kVertexFormatIdsUsedUp;
    }
    const uint32_t id = static_cast<uint32_t>(number) | kVertexFormatIdBit;
    // What the listing needs is made first (the input elements, the table's entry): a refusal leaves the
    // format being built as it was.
    std::vector<VertexInputElement> inputs = InputElements(g_building->elements);
    std::unique_ptr<FormatRecord>& listed = Table()[id];
    listed = std::move(g_building);
    listed->format.id = static_cast<int>(id);
    listed->inputs.swap(inputs);
    listed->Publish();
    g_last = nullptr;
    g_nextBit = 0;
    return static_cast<int32_t>(id);
}

CIdCounter& VertexFormat_Ids() {
    return g_counter;
}

void VertexFormat_Delete(uint32_t id) {
    GR_Batch_Flush();
    Table().erase(id);
    g_last = nullptr;
}

void VertexFormat_InstallTable() {
    VertexFormat_SetFinder(VertexFormat_FindInTable);
}

const VertexFormat* VertexFormat_FindInTable(uint32_t id) {
    if (g_last != nullptr && id == g_lastId) return g_last;
    const auto found = Table().find(id);
    if (found == Table().end()) return nullptr;
    g_lastId = id;
    g_last = &found->second->format;
    return g_last;
}

void VertexFormat_FreeAll() {
    GR_Batch_Flush();
    Table().clear();
    g_last = nullptr;
    g_building.reset();
    g_nextBit = 0;
}
