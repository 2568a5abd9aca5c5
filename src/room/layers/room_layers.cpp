#include "room/layers/room_layers.h"

#include "room/layers/layer.h"

#include <algorithm>

namespace {

constexpr int32_t kMapSlots = 128;

// Emptied either way: a map left without its block refuses every insert, which its callers answer.
template <typename Map> void Renew(Map& map) {
    (void)map.Init(std::max(map.Capacity(), kMapSlots));
}

} // namespace

// A map without its block refuses every insert, which its callers answer.
RoomLayers::RoomLayers() {
    (void)layerMap.Init(kMapSlots);
    (void)elementMap.Init(kMapSlots);
    (void)instanceMap.Init(kMapSlots);
}

void RoomLayers::ResetMaps() {
    Renew(layerMap);
    Renew(elementMap);
    Renew(instanceMap);
    cachedElement = nullptr;
}

void RoomLayers::LinkBeforeFirstDeeper(CLayer* layer) {
    CLayer* deeper = head;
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
    layer->next = layer->previous = nullptr;
    --count;
}
