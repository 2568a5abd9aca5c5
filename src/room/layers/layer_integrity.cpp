/*
 * Walks the layer lists of every kept room, down through elements to tile blocks, and reports each
 * link, count, map entry or binding that disagrees with the rest. A RoomWalk per room does the
 * work, while one set of layers already met is shared by them all, so a layer on two rooms' lists
 * is noticed. The list walk comes first because it gathers the totals that the map and sequence
 * checks compare against. A walk stops at a freed record or a cycle instead of following it, so
 * one broken link can also bring reports about tails and counts.
 */
#include "room/layers/layer_integrity.h"

#include "base/integrity/integrity_check.h"
#include "gfx/particle/particle_system.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "room/freed_records.h"
#include "room/kept_rooms.h"
#include "room/layers/layer.h"
#include "room/layers/layer_element_hooks.h"
#include "room/room.h"
#include "room/script_values.h"
#include "runtime/values/object_container.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_set>
#include <vector>

namespace {

// An object value, which only the layer's proxy keeps alive.
bool HoldsObject(const RValue& value) {
    // An object value with a null pointer counts as holding nothing, so it needs no proxy.
    return ScriptValue_IsObject(&value) && value.obj != nullptr;
}

// Made for a single Run: the counters start at zero and are not reset, so a second Run on the same
// object would add to the first one's totals.
class RoomWalk {
  public:
    // The text behind where is kept by pointer, not copied, so the caller's buffer must outlive
    // the walk.
    RoomWalk(IntegrityReport& report, CRoom* room, const char* where, bool current)
        : m_report(report), m_room(room), m_layers(room->layers), m_where(where), m_current(current) {}

    void Run(std::unordered_set<const CLayer*>& seenLayers) {
        WalkLayers(seenLayers);
        CheckMaps();
        CheckSequenceIds();
        // Left out for other rooms because there an instance element must not be bound at all,
        // which CheckInstanceElement tests.
        if (m_current) CheckInstancesOnLayers();
    }

  private:
    // Formats the rule first and then puts the room's name in front of it. A rule longer than the
    // buffer is cut off, not overrun. The arguments go through a C format, so their types must
    // match it exactly. An id of -1 is passed where no single layer, element or instance can be
    // named.
    template <typename... Args> void Broken(int64_t id, const char* format, Args... args) {
        char rule[400];
        std::snprintf(rule, sizeof rule, format, args...);
        m_report.Broken(id, "%s: %s", m_where, rule);
    }

    void WalkLayers(std::unordered_set<const CLayer*>& seenLayers) {
        int32_t listed = 0;
        const CLayer* previous = nullptr;
        for (const CLayer* layer = m_layers.head; layer != nullptr; layer = layer->next) {
            // Tested before any other field is read, since the links and id of a pooled record
            // mean nothing. Leaving the loop keeps previous at the last good layer, and the tail
            // and count checks below then judge the part that was walked.
            if (Record_Freed(layer)) {
                Broken(-1, "the layer list holds a layer record that is back in its pool");
                break;
            }
            // For a list A, B, A the second insertion of A fails and ends the loop, which would
            // otherwise not end. Layers met in rooms walked earlier are in the set too.
            if (!seenLayers.insert(layer).second) {
                Broken(layer->id,
                       "layer %d is met twice on the layer lists (a cycle, or a layer of two rooms)",
                       layer->id);
                break;
            }
            ++listed;
            if (layer->previous != previous)
                Broken(layer->id, "layer %d's previous link is wrong", layer->id);
            // Depths rise from head to tail and equal neighbours are allowed: 100, 100, 200
            // passes, while 200 followed by 100 is reported.
            if (previous != nullptr && previous->depth > layer->depth)
                Broken(layer->id, "layer %d (depth %d) lies after layer %d of depth %d", layer->id,
                       layer->depth, previous->id, previous->depth);
            // If two listed layers share an id, the map can name only one of them, so the other is
            // reported here.
            const auto* mapped = m_layers.layerMap.Find(layer->id);
            if (mapped == nullptr || mapped->value != layer)
                Broken(layer->id, "layer %d is not the layer map's entry for its id", layer->id);
            if (layer->destroyGuard)
                Broken(layer->id, "layer %d has its destroy guard set at rest", layer->id);
            CheckProxy(layer);
            WalkElements(layer);
            previous = layer;
        }
        // For an empty list previous is still null, so the tail must be null as well.
        if (m_layers.tail != previous) Broken(-1, "the layer list's tail is not its last layer");
        if (listed != m_layers.count)
            Broken(-1, "the layer list holds %d layers and counts %d", listed, m_layers.count);
        // Each listed layer was compared with its own map entry above, so this count finds what
        // that cannot: entries for layers that are no longer on the list.
        if (m_layers.layerMap.Count() != listed)
            Broken(-1, "the layer map holds %d entries for %d listed layers", m_layers.layerMap.Count(),
                   listed);
    }

    void CheckProxy(const CLayer* layer) {
        // A layer may go without a proxy as long as neither its scripts nor its effect value is an
        // object.
        if (layer->proxy == nullptr) {
            if (HoldsObject(layer->beginScript) || HoldsObject(layer->endScript) ||
                HoldsObject(layer->effect))
                Broken(layer->id, "layer %d holds an object value without its collector proxy", layer->id);
            return;
        }
        // Returns here because the comparison below would read the freed proxy's layer.
        if (Record_Freed(layer->proxy)) {
            Broken(layer->id, "layer %d's collector proxy is freed", layer->id);
            return;
        }
        if (layer->proxy->layer != layer)
            Broken(layer->id, "layer %d's collector proxy names another layer", layer->id);
        const GCObjectContainer* roots = GC_GetRootContainer();
        // The test is skipped while there is no root container or it has no table of kept objects.
        if (roots != nullptr && roots->kept != nullptr && roots->kept->Find(layer->proxy) == nullptr)
            Broken(layer->id, "layer %d's collector proxy is not kept by the root container", layer->id);
    }

    void WalkElements(const CLayer* layer) {
        int32_t listed = 0;
        const CLayerElement* previous = nullptr;
        // A list that runs on past every element the room maps and counts is a cycle.
        const int64_t most =
            static_cast<int64_t>(m_layers.elementMap.Count()) + std::max(layer->elementCount, 0) + 1;
        for (const CLayerElement* element = layer->elementHead; element != nullptr; element = element->next) {
            if (Record_Freed(element)) {
                Broken(layer->id, "layer %d lists an element record that is back in its pool", layer->id);
                break;
            }
            // The limit is loose on purpose of the count check: with 5 mapped elements and a count
            // of 3 it is 9, so the tenth element is called a cycle, while a list of 4 only fails
            // the count comparison below.
            if (++listed > most) {
                Broken(layer->id, "layer %d's element list runs on past %lld elements (a cycle)", layer->id,
                       static_cast<long long>(most));
                break;
            }
            if (element->previous != previous)
                Broken(element->id, "element %d's previous link on layer %d is wrong", element->id,
                       layer->id);
            CheckElement(layer, element);
            previous = element;
        }
        if (layer->elementTail != previous)
            Broken(layer->id, "layer %d's element tail is not its last element", layer->id);
        if (listed != layer->elementCount)
            Broken(layer->id, "layer %d holds %d elements and counts %d", layer->id, listed,
                   layer->elementCount);
        // Adds what was walked, not what the layer claims, so CheckMaps compares the map with the
        // real lists.
        m_elements += listed;
    }

    // Tests the element's owner and map entry for every kind, then uses the kind to choose the
    // cast. A new element kind needs a case here, or each of its elements is reported by the
    // default branch.
    void CheckElement(const CLayer* layer, const CLayerElement* element) {
        const int32_t id = element->id;
        if (element->layer != layer)
            Broken(id, "element %d on the list of layer %d names %s", id, layer->id,
                   element->layer == nullptr ? "no layer" : "another layer");
        const auto* mapped = m_layers.elementMap.Find(id);
        if (mapped == nullptr || mapped->value != element)
            Broken(id, "element %d of layer %d is not the element map's entry for its id", id, layer->id);
        switch (element->kind) {
        case LAYER_ELEMENT_INSTANCE:
            CheckInstanceElement(layer, static_cast<const CInstanceLayerElement*>(element));
            break;
        case LAYER_ELEMENT_TILE_BLOCK:
            CheckTileBlocks(static_cast<const CTileBlockLayerElement*>(element));
            break;
        case LAYER_ELEMENT_TILEMAP: {
            const auto* map = static_cast<const CTilemapLayerElement*>(element);
            // Negative sizes are taken first so that the next test can treat cells and area as a
            // pair: 4 x 3 must hold cells, and 0 x 5 must hold none.
            if (map->width < 0 || map->height < 0)
                Broken(id, "tile map %d has a negative size %d x %d", id, map->width, map->height);
            else if ((map->cells != nullptr) != (map->width > 0 && map->height > 0))
                Broken(id, "tile map %d of %d x %d cells %s", id, map->width, map->height,
                       map->cells != nullptr ? "holds cells" : "has no cells");
            break;
        }
        case LAYER_ELEMENT_PARTICLE: {
            const int32_t system = static_cast<const CParticleLayerElement*>(element)->systemId;
            // An element with system -1 has no particle system yet or could not get one, and
            // passes.
            if (system != -1 && ParticleSystem_Get(system) == nullptr)
                Broken(id, "particle element %d names particle system %d, which does not exist", id, system);
            break;
        }
        case LAYER_ELEMENT_SEQUENCE:
            CheckSequenceElement(static_cast<const CSequenceLayerElement*>(element));
            break;
        case LAYER_ELEMENT_BACKGROUND:
        case LAYER_ELEMENT_SPRITE:
        case LAYER_ELEMENT_TILE:
            break;
        default:
            Broken(id, "element %d is of kind %d, which no element has", id, element->kind);
            break;
        }
    }

    // Checks the binding from the element's side; CheckInstancesOnLayers checks it from the
    // instance's side. The tests run from the pointer to the record's contents, each return
    // guarding the reads after it.
    void CheckInstanceElement(const CLayer* layer, const CInstanceLayerElement* element) {
        ++m_instanceElements;
        const int32_t id = element->id;
        const auto* mapped = m_layers.instanceMap.Find(element->instanceId);
        if (mapped == nullptr || mapped->value != element)
            Broken(id, "instance element %d is not the instance map's entry for instance %d", id,
                   element->instanceId);
        const CInstance* bound = element->instance;
        if (!m_current) {
            if (bound != nullptr || element->runtimeReady)
                Broken(id, "instance element %d of a room that is not current is %s", id,
                       bound != nullptr ? "bound to an instance" : "ready");
            return;
        }
        // Bound and ready go together. An element with neither is accepted even in the current
        // room.
        if ((bound != nullptr) != element->runtimeReady)
            Broken(id, "instance element %d is %s", id,
                   bound != nullptr ? "bound but not ready" : "ready but unbound");
        if (bound == nullptr) return;
        if (Record_Freed(bound)) {
            Broken(id, "instance element %d is bound to a freed instance", id);
            return;
        }
        // Both halves are needed: the id map must lead to this very record, and the record must
        // carry the id the element names. After a mismatch its flags and layer would describe some
        // other instance, so they are not looked at.
        if (InstanceMap_Find(element->instanceId) != bound || bound->id != element->instanceId) {
            Broken(id, "instance element %d is bound to a record that is not the live instance %d", id,
                   element->instanceId);
            return;
        }
        if (!(bound->flags & INSTANCE_ON_LAYER))
            Broken(id, "instance %d, bound to element %d, is not flagged on a layer", bound->id, id);
        if (bound->layerId != layer->id)
            Broken(id, "instance %d, bound to element %d of layer %d, names layer %d", bound->id, id,
                   layer->id, bound->layerId);
    }

    // Returns at once on a pooled block or a cycle, since the tail, block count and tile total
    // would then come from a partial walk.
    void CheckTileBlocks(const CTileBlockLayerElement* element) {
        const int32_t id = element->id;
        int32_t blocks = 0;
        int64_t tiles = 0;
        const CTileBlock* previous = nullptr;
        for (const CTileBlock* block = element->blockHead; block != nullptr; block = block->next) {
            if (Record_Freed(block)) {
                Broken(id, "legacy tile block element %d holds a block that is back in its pool", id);
                return;
            }
            // One block beyond the count is let through: with a count of 2, a third block is left
            // to the count comparison below and a fourth is called a cycle.
            if (++blocks > std::max(element->blockCount, 0) + 1) {
                Broken(id, "legacy tile block element %d's block list runs on past its count (a cycle)", id);
                return;
            }
            if (block->previous != previous)
                Broken(id, "a block of legacy tile element %d has a wrong previous link", id);
            // A full block, with used equal to the slot count, is valid, and so is an empty one.
            if (block->used < 0 || block->used > kTileBlockSlots)
                Broken(id, "a block of legacy tile element %d uses %d of its %d slots", id, block->used,
                       kTileBlockSlots);
            tiles += block->used;
            previous = block;
        }
        if (element->blockTail != previous)
            Broken(id, "legacy tile element %d's block tail is not its last block", id);
        if (blocks != element->blockCount)
            Broken(id, "legacy tile element %d holds %d blocks and counts %d", id, blocks,
                   element->blockCount);
        // The tile total is compared only once the element is ready; before that it must have no
        // blocks, whatever its tile count says.
        if (element->runtimeReady && tiles != element->tileCount)
            Broken(id, "legacy tile element %d counts %d tiles and its blocks hold %lld", id,
                   element->tileCount, static_cast<long long>(tiles));
        if (!element->runtimeReady && blocks != 0)
            Broken(id, "legacy tile element %d holds blocks while not ready", id);
    }

    void CheckSequenceElement(const CSequenceLayerElement* element) {
        if (!element->runtimeReady) return;
        const int32_t id = element->id;
        // Counted before the tests below, so an element reported by them still has to appear in
        // the room's sequence element ids.
        ++m_readySequences;
        if (!m_current) {
            Broken(id, "sequence element %d of a room that is not current has its sequence instance", id);
            return;
        }
        // The sequence subsystem installs this entry, so it may be null; then only a negative
        // index can be reported.
        const auto exists = Layer_ElementHooks().sequenceInstanceExists;
        if (element->instanceIndex < 0 || (exists != nullptr && !exists(element->instanceIndex)))
            Broken(id, "sequence element %d names sequence instance %d, which does not exist", id,
                   element->instanceIndex);
    }

    void CheckMaps() {
        // Equal totals, together with the entry test made for each element, show that the map
        // holds nothing for elements off the lists.
        if (m_layers.elementMap.Count() != m_elements)
            Broken(-1, "the element map holds %d entries for %d listed elements", m_layers.elementMap.Count(),
                   m_elements);
        if (m_layers.instanceMap.Count() != m_instanceElements)
            Broken(-1, "the instance map holds %d entries for %d listed instance elements",
                   m_layers.instanceMap.Count(), m_instanceElements);
        const CLayerElement* cached = m_layers.cachedElement;
        // Having no cached element is normal. A cached one must still be the map's entry, or the
        // next lookup by id could hand out a stale record.
        if (cached == nullptr) return;
        if (Record_Freed(cached)) {
            Broken(-1, "the element found last by id is back in its pool");
            return;
        }
        const auto* mapped = m_layers.elementMap.Find(cached->id);
        if (mapped == nullptr || mapped->value != cached)
            Broken(cached->id, "the element found last by id (%d) is not the element map's entry",
                   cached->id);
    }

    // The room's sequence element ids: each names a ready sequence element of the room, once.
    void CheckSequenceIds() {
        const std::vector<int32_t>& ids = m_room->sequenceElementIds;
        // The size test and the loop below work together: as many ids as ready elements, all
        // different and all naming ready ones, leaves no ready element unlisted. With two ready
        // elements and the ids 7, 7 the sizes agree, and only the duplicate test speaks.
        if (static_cast<int32_t>(ids.size()) != m_readySequences)
            Broken(-1, "the sequence element ids list %zu elements and %d sequence elements are ready",
                   ids.size(), m_readySequences);
        std::unordered_set<int32_t> listed;
        for (const int32_t id : ids) {
            if (!listed.insert(id).second) {
                Broken(id, "sequence element %d is listed twice in the sequence element ids", id);
                continue;
            }
            const auto* mapped = m_layers.elementMap.Find(id);
            const CLayerElement* element = mapped != nullptr ? mapped->value : nullptr;
            if (element == nullptr || element->kind != LAYER_ELEMENT_SEQUENCE || !element->runtimeReady)
                Broken(id, "the sequence element ids list %d, which is no ready sequence element", id);
        }
    }

    // Each instance of the room on a layer is bound to the element the instance map names for it.
    void CheckInstancesOnLayers() {
        // Deactivated instances are included because they stay on their layers, moved to the end
        // of the element list.
        for (const CRoomInstanceList* list : {&m_room->active, &m_room->deactivated}) {
            int32_t walked = 0;
            for (const CInstance* instance = list->head; instance != nullptr; instance = instance->roomNext) {
                // The instance family reports broken lists; this walk only stops at them.
                if (Record_Freed(instance) || ++walked > list->count) break;
                if (!(instance->flags & INSTANCE_ON_LAYER)) continue;
                const auto* mapped = m_layers.instanceMap.Find(instance->id);
                const CInstanceLayerElement* element = mapped != nullptr ? mapped->value : nullptr;
                // The element is tested for being freed before its instance is read.
                if (element == nullptr || Record_Freed(element) || element->instance != instance)
                    Broken(instance->id,
                           "instance %d is flagged on layer %d but no element of the room is bound to it",
                           instance->id, instance->layerId);
            }
        }
    }

    IntegrityReport& m_report;
    CRoom* m_room;
    RoomLayers& m_layers;
    const char* m_where;
    bool m_current;
    // These three totals are filled while the layers are walked and are complete only when
    // WalkLayers returns.
    int32_t m_elements = 0;
    int32_t m_instanceElements = 0;
    int32_t m_readySequences = 0;
};

} // namespace

void Layer_CheckIntegrity(IntegrityReport& report) {
    // Lives across all the rooms; a set for each room would still find cycles but miss a layer
    // shared by two rooms.
    std::unordered_set<const CLayer*> seenLayers;
    for (const KeptRoom& kept : Room_KeptRooms()) {
        char where[64];
        std::snprintf(where, sizeof where, "%s %d", kept.role, kept.index);
        // A new walk for each room starts its totals at zero, and as a temporary it ends before
        // the where buffer does.
        RoomWalk(report, kept.room, where, kept.current).Run(seenLayers);
    }
}
