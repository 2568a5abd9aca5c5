// A room's layer state: its layers in depth order (head the smallest depth), the maps from layer id,
// element id and instance id to their records, and the element found last by id.
#pragma once

#include "base/containers/hash.h"

#include <cstdint>

class CLayer;
struct CLayerElement;
struct CInstanceLayerElement;

struct RoomLayers {
    // The three maps start without blocks: Reserve gives them theirs (the room's making does, and
    // fails whole when it cannot).
    RoomLayers() = default;
    RoomLayers(const RoomLayers&) = delete;
    RoomLayers& operator=(const RoomLayers&) = delete;

    // Empties the three maps in place, keeping their blocks, and forgets the element found last: asks
    // for no memory, so it cannot fail.
    void EmptyMaps();
    // Makes each map able to take that many entries more than it holds without growing (a map left
    // without its block gets one): a bigger block is filled aside and swapped in. False when memory is
    // refused, with every entry kept (a map may have grown).
    [[nodiscard]] bool Reserve(int32_t layers, int32_t elements, int32_t instances);

    // The layer list.
    void LinkBeforeFirstDeeper(CLayer* layer); // after every layer of equal depth
    void Append(CLayer* layer);
    void PushHead(CLayer* layer);
    void LinkAfter(CLayer* after, CLayer* layer);
    void LinkBefore(CLayer* before, CLayer* layer);
    void Unlink(CLayer* layer);

    CLayer* head = nullptr;
    CLayer* tail = nullptr;
    int32_t count = 0;
    CHashInt<CLayer*> layerMap;
    CHashInt<CLayerElement*> elementMap;
    CHashInt<CInstanceLayerElement*> instanceMap;
    CLayerElement* cachedElement = nullptr;
};
