/*
 * Keeps the installed callbacks by value, so a second install replaces every one of them.
 */
#include "room/layers/layer_sequence_access.h"

namespace {

LayerSequenceAccess s_access;

} // namespace

void Layer_SetSequenceAccess(const LayerSequenceAccess& access) {
    s_access = access;
}

const LayerSequenceAccess& Layer_SequenceAccess() {
    return s_access;
}
