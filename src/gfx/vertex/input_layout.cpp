/*
 * Matches the inputs a shader asks for against the elements a vertex format offers, and keeps the
 * outcome per format. A lookup tries the cache's last hit, then scans its entries, and on a miss
 * builds a layout through MakeLayout and ElementsOf. Failures are stored too, so a mismatch is
 * worked out and reported once until the cache is cleared. The key holds only the format, so one
 * cache must serve one set of semantics.
 */
#include "gfx/vertex/input_layout.h"

#include "base/console/console.h"
#include "gfx/vertex/vertex_format.h"

namespace {

struct LayoutElement {
    int usage, index;
    GpuVertexFormat format;
    int offset;
};

GpuVertexFormat FormatOfType(int type) {
    switch (type) {
    case 1:
        return GpuVertexFormat::Float1;
    case 2:
        return GpuVertexFormat::Float2;
    case 3:
        return GpuVertexFormat::Float3;
    case 5:
        return GpuVertexFormat::UByte4Norm;
    case 6:
        return GpuVertexFormat::UByte4;
    default:
        return GpuVertexFormat::Float4;
    }
}

// The elements a layout offers; false for a format id that names no format.
bool ElementsOf(uint32_t formatOrStride, std::vector<LayoutElement>* elements, int* stride) {
    // The three fixed layouts are chosen by byte stride and their elements fill it exactly, as in
    // 12 + 4 = 16. Element order does not matter, since MakeLayout searches by usage and index.
    constexpr GpuVertexFormat kFloat2 = GpuVertexFormat::Float2, kFloat3 = GpuVertexFormat::Float3,
                              kColour = GpuVertexFormat::UByte4Norm;
    switch (formatOrStride) {
    case 16:
        *elements = {{1, 0, kFloat3, 0}, {2, 0, kColour, 12}};
        *stride = 16;
        return true;
    case 24:
        *elements = {{1, 0, kFloat3, 12}, {2, 0, kColour, 8}, {4, 0, kFloat2, 0}};
        *stride = 24;
        return true;
    case 36:
        *elements = {{1, 0, kFloat3, 0}, {3, 0, kFloat3, 12}, {2, 0, kColour, 24}, {4, 0, kFloat2, 28}};
        *stride = 36;
        return true;
    default:
        break;
    }
    // Only ids with the format bit set are looked up, so any other unlisted stride fails here.
    const VertexFormat* format =
        (formatOrStride & kVertexFormatIdBit) != 0 ? VertexFormat_Find(formatOrStride) : nullptr;
    if (format == nullptr) return false;
    elements->clear();
    for (int i = 0; format->inputs != nullptr && i < format->elementCount; ++i) {
        const VertexInputElement& input = format->inputs[i];
        elements->push_back({input.usage, input.semanticIndex, FormatOfType(input.type), input.offset});
    }
    *stride = format->stride;
    return true;
}

bool MakeLayout(uint32_t formatOrStride, const VertexSemantic* semantics, int count,
                GpuVertexLayout* layout) {
    std::vector<LayoutElement> elements;
    if (!ElementsOf(formatOrStride, &elements, &layout->stride)) return false;
    bool missing = false;
    for (int i = 0; i < count; ++i) {
        const LayoutElement* found = nullptr;
        for (const LayoutElement& element : elements)
            if (element.usage == semantics[i].usage && element.index == semantics[i].index) {
                found = &element;
                break;
            }
        // A full layout counts as missing too; the loop still goes on, but the result will be
        // refused.
        if (found == nullptr || layout->count == GpuVertexLayout::kMaxElements) {
            missing = true;
            continue;
        }
        layout->elements[layout->count++] = {semantics[i].location, found->format, found->offset};
    }
    // Nothing matched at all, or no semantics were given, so it fails without the console message.
    if (layout->count == 0) return false;
    if (missing) {
        DebugConsole().Output(
            "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
        return false;
    }
    return true;
}

} // namespace

const GpuVertexLayout* Shader_CreateInputLayout(uint32_t formatOrStride, InputLayoutCache* cache,
                                                const VertexSemantic* semantics, int count) {
    std::vector<InputLayoutEntry>& entries = cache->entries;
    const int size = static_cast<int>(entries.size());
    // The index is checked against the size before use, and -1 means no hit yet.
    if (cache->lastHit >= 0 && cache->lastHit < size &&
        entries[cache->lastHit].formatOrStride == formatOrStride)
        return entries[cache->lastHit].made ? &entries[cache->lastHit].layout : nullptr;
    for (int i = 0; i < size; ++i)
        if (entries[i].formatOrStride == formatOrStride) {
            cache->lastHit = i;
            return entries[i].made ? &entries[i].layout : nullptr;
        }
    InputLayoutEntry entry{formatOrStride, false, GpuVertexLayout{}};
    entry.made = MakeLayout(formatOrStride, semantics, count, &entry.layout);
    // The push may move the entries, so a layout pointer returned earlier must not be kept across
    // a miss.
    entries.push_back(entry);
    return entry.made ? &entries.back().layout : nullptr;
}

void InputLayoutCache_Clear(InputLayoutCache* cache) {
    cache->entries.clear();
    cache->lastHit = -1;
}
