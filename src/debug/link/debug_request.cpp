/*
 * Debug_Remaining guards each read, and the position moves only after the bytes are copied, so a
 * caller can chain reads and stop at the first false.
 */
#include "debug/link/debug_request.h"

#include "io/buffer/buffer.h"

#include <cstring>

namespace {

template <typename T> bool ReadRaw(IBuffer* in, T* value) {
    if (Debug_Remaining(in) < sizeof(T)) return false;
    // The copy goes through memcpy because the position need not be aligned for T.
    std::memcpy(value, in->data + in->position, sizeof(T));
    in->position += static_cast<int32_t>(sizeof(T));
    return true;
}

} // namespace

uint32_t Debug_Remaining(const IBuffer* in) {
    // A negative position or one at the end counts as nothing left, which keeps the subtraction
    // below positive.
    if (in->data == nullptr || in->position < 0 || in->position >= in->size) return 0;
    return static_cast<uint32_t>(in->size - in->position);
}

bool Debug_ReadU32(IBuffer* in, uint32_t* value) {
    return ReadRaw(in, value);
}

bool Debug_ReadS32(IBuffer* in, int32_t* value) {
    return ReadRaw(in, value);
}

bool Debug_ReadU64(IBuffer* in, uint64_t* value) {
    return ReadRaw(in, value);
}

bool Debug_ReadBytes(IBuffer* in, uint32_t count, std::vector<uint8_t>* bytes) {
    if (Debug_Remaining(in) < count) return false;
    bytes->assign(in->data + in->position, in->data + in->position + count);
    in->position += static_cast<int32_t>(count);
    return true;
}
