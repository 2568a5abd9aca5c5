// The vertex-format record that scripts build with the vertex_format_* built-ins, as the batcher and the
// input layouts read it. The format table that owns the records installs its lookup here.
#pragma once

#include <cstdint>

// Formats are named by ids with this bit set; a layout argument without it is a built-in vertex size.
constexpr uint32_t kVertexFormatIdBit = 0x1000000;

// Element types: 1 float, 2 float2, 3 float3, 4 float4, 5 colour (four bytes read as 0..1), 6 four
// unsigned bytes. Usages: 1 position, 2 colour, 3 normal, 4 texture coordinate, 5 blend weight, 6 blend
// indices, 7 point size, 8 tangent, 9 binormal, 10 tessellation factor, 11 transformed position, 12 fog,
// 13 depth, 14 sample.
struct VertexFormatElement {
    int offset; // bytes from the start of the vertex
    int type;
    int usage;
    int bit; // 1 << (position in the add order)
};

// What an element feeds: its usage with the number of earlier elements of the same usage (two texture
// coordinates are texture coordinates 0 and 1), its type and offset; one per element, in element order.
struct VertexInputElement {
    int usage;
    int semanticIndex;
    int type;
    int offset;
};

struct VertexFormat {
    int id;
    int elementCount;
    const VertexFormatElement* elements;
    int elementBits;                  // the OR of the elements' bits
    int stride;                       // vertex size in bytes
    int usageMask;                    // the OR of 1 << usage
    const VertexInputElement* inputs; // elementCount entries once the format is ended
};

// The semantic name of a usage ("POSITION", "COLOR", ... "SAMPLE"); "INVALID" outside 1..14.
const char* VertexFormat_UsageName(int usage);

using VertexFormatFinder = const VertexFormat* (*)(uint32_t id);
void VertexFormat_SetFinder(VertexFormatFinder finder);

// The format with that id, or null (also while no table is installed).
const VertexFormat* VertexFormat_Find(uint32_t id);
