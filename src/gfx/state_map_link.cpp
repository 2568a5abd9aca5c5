/*
 * Keeps one copy of the installed functions, all null until then.
 */
#include "gfx/state_map_link.h"

namespace {

StateMapLink g_link;

} // namespace

void GR_SetStateMapLink(const StateMapLink& link) {
    g_link = link;
}

const StateMapLink& GR_StateMapLink() {
    return g_link;
}
