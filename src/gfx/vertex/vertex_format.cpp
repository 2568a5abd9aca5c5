/*
 * Forwards format lookups to the finder installed last, answering null while there is none, and
 * turns usage numbers into semantic names.
 */
#include "gfx/vertex/vertex_format.h"

namespace {

VertexFormatFinder g_finder = nullptr;

const char* const kUsageNames[] = {"INVALID",     "POSITION",     "COLOR", "NORMAL",  "TEXCOORD",
                                   "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                   "TESSFACTOR",  "POSITIONT",    "FOG",   "DEPTH",   "SAMPLE"};

} // namespace

const char* VertexFormat_UsageName(int usage) {
    // Usage 0, negatives and 15 upwards fall back to entry 0, keeping the index inside the table.
    return usage >= 1 && usage <= 14 ? kUsageNames[usage] : kUsageNames[0];
}

void VertexFormat_SetFinder(VertexFormatFinder finder) {
    g_finder = finder;
}

const VertexFormat* VertexFormat_Find(uint32_t id) {
    return g_finder != nullptr ? g_finder(id) : nullptr;
}
