/*
 * Keeps the links, ends and count of a room's layer list in step, and sizes its id maps ahead of
 * use. Only LinkBeforeFirstDeeper compares depths; the other link functions put the layer where
 * they are told, so their callers must keep the depth order. A layer must be unlinked before it is
 * linked again, since linking overwrites its neighbours without looking at them.
 */
#include "room/layers/room_layers.h"

#include "room/layers/layer.h"

#include <cstdint>

namespace {

constexpr int32_t kMapSlots = 128;

// The capacity at which a map holds that many entries without doubling (at least 128 slots).
int32_t CapacityFor(int64_t entries) {
    int32_t capacity = kMapSlots;
    // The limit is cut to a whole number: 128 slots hold 76 entries, so 77 ask for 256. Doubling
    // stops at 2^30, the largest power of two an int32_t holds.
    while (static_cast<int64_t>(static_cast<float>(capacity) * 0.6f) < entries && capacity < (1 << 30))
        capacity <<= 1;
    return capacity;
}

template <typename Map> bool Fit(Map& map, int32_t more) {
    const int32_t capacity = CapacityFor(static_cast<int64_t>(map.Count()) + more);
    if (map.Capacity() >= capacity) return true;
    Map bigger;
    if (!bigger.Init(capacity)) return false;
    // Sized for them all, the block takes every entry without growing.
    map.ForEach([&bigger](auto& entry) { (void)bigger.Insert(entry.key, entry.value); });
    // Swapped only once filled, so a refused block leaves the map untouched.
    map.Swap(bigger);
    return true;
}

} // namespace

void RoomLayers::EmptyMaps() {
    layerMap.Clear();
    elementMap.Clear();
    instanceMap.Clear();
    // It could otherwise still answer for an id that the emptied map no longer holds.
    cachedElement = nullptr;
}

bool RoomLayers::Reserve(int32_t layers, int32_t elements, int32_t instances) {
    return Fit(layerMap, layers) && Fit(elementMap, elements) && Fit(instanceMap, instances);
}

void RoomLayers::LinkBeforeFirstDeeper(CLayer* layer) {
    CLayer* deeper = head;
    // Equal depths are passed: among depths 0, 100, 100 and 200, a new 100 lands just before the
    // 200.
    while (deeper && deeper->depth <= layer->depth)
        deeper = deeper->next;
    if (deeper)
        LinkBefore(deeper, layer);
    else
        Append(layer);
}

void RoomLayers::Append(CLayer* layer) {
    layer->next = nullptr;
    layer->previous = tail;
    (tail ? tail->next : head) = layer;
    tail = layer;
    ++count;
}

void RoomLayers::PushHead(CLayer* layer) {
    layer->previous = nullptr;
    layer->next = head;
    (head ? head->previous : tail) = layer;
    head = layer;
    ++count;
}

void RoomLayers::LinkAfter(CLayer* after, CLayer* layer) {
    layer->previous = after;
    layer->next = after->next;
    (after->next ? after->next->previous : tail) = layer;
    // Set last, because the lines above still need the old successor.
    after->next = layer;
    ++count;
}

void RoomLayers::LinkBefore(CLayer* before, CLayer* layer) {
    layer->next = before;
    layer->previous = before->previous;
    (before->previous ? before->previous->next : head) = layer;
    before->previous = layer;
    ++count;
}

void RoomLayers::Unlink(CLayer* layer) {
    (layer->previous ? layer->previous->next : head) = layer->next;
    (layer->next ? layer->next->previous : tail) = layer->previous;
    // A lone layer has no neighbours, so head and tail have both become null by now.
    layer->next = layer->previous = nullptr;
    --count;
}
