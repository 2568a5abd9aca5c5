/*
 * Forwards format lookups to the finder installed last; without one, each yields null.
 */
#include "gfx/vertex_format.h"

namespace {

VertexFormatFinder g_finder = nullptr;

} // namespace

void VertexFormat_SetFinder(VertexFormatFinder finder) {
    g_finder = finder;
}

const VertexFormat* VertexFormat_Find(uint32_t id) {
    return g_finder != nullptr ? g_finder(id) : nullptr;
}
