/*
 * Steps through a room's layers and elements, keeping beside each pointer the id that finds the
 * place again. The count of returned records tells when a pointer may be stale: while it stands
 * still the pointers are used directly, and once it has moved they are checked against a lookup by
 * id before being read. Hold comes before the game code of an element and Next after it, since
 * Next goes on from what Hold saved.
 */
#include "room/layers/layer_walk.h"

#include "gfx/shader/shader_table.h"
#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "room/layers/layer_pool.h"
#include "room/layers/layer_scripts.h"
#include "room/room.h"

CLayerWalk::CLayerWalk(CRoom* room) : m_room(room) {
    Enter(room->layers.tail);
}

CLayerWalk::CLayerWalk(CRoom* room, CLayer* layer) : m_room(room) {
    Enter(layer);
}

void CLayerWalk::Enter(CLayer* layer) {
    m_layer = layer;
    m_lives = layer != nullptr;
    m_layerChecked = Layer_ReturnedRecords();
    m_held = m_following = nullptr;
    m_shader = -1;
    if (!layer) return;
    m_id = layer->id;
    m_depth = layer->depth;
    m_hasFront = layer->previous != nullptr;
    // Saved while the layer is still readable, because NextLayer may need it after the record is
    // gone.
    m_frontId = m_hasFront ? layer->previous->id : -1;
}

bool CLayerWalk::Lives() {
    const uint64_t returned = Layer_ReturnedRecords();
    // Comparing pointers also catches a record taken again under another id. Once false, the
    // answer stays false until Enter takes up another layer.
    if (m_lives && returned != m_layerChecked) m_lives = CLayerManager::GetLayerFromID(m_room, m_id) == m_layer;
    m_layerChecked = returned;
    return m_lives;
}

void CLayerWalk::NextLayer() {
    if (!m_layer) return;
    if (Lives()) {
        Enter(m_layer->previous);
        return;
    }
    if (m_hasFront) {
        if (CLayer* front = CLayerManager::GetLayerFromID(m_room, m_frontId)) {
            Enter(front);
            return;
        }
    }
    // With neither layer left, depth decides: after a layer of depth 100 in a room of depths 300,
    // 100 and 50, the walk goes on at 50. Layers of equal depth are passed over, as they may have
    // been visited already.
    CLayer* layer = m_room->layers.tail;
    while (layer && layer->depth >= m_depth)
        layer = layer->previous;
    Enter(layer);
}

void CLayerWalk::BeginContents(int32_t type, int32_t subtype) {
    // Copied now because EndContents cannot read the layer once it is destroyed.
    m_shader = m_layer->shader;
    Layer_BeginContents(m_room, m_layer, type, subtype);
}

void CLayerWalk::EndContents(int32_t type, int32_t subtype) {
    if (Lives())
        Layer_EndContents(m_room, m_layer, type, subtype);
    else if (m_shader != -1)
        Shader_Reset();
}

CLayerElement* CLayerWalk::FirstElement() {
    return Lives() ? m_layer->elementHead : nullptr;
}

void CLayerWalk::Hold(CLayerElement* element) {
    m_held = element;
    m_heldId = element->id;
    m_following = element->next;
    m_followingId = m_following ? m_following->id : -1;
    m_heldAt = Layer_ReturnedRecords();
}

CLayerElement* CLayerWalk::OnLayer(int32_t id) const {
    CLayerElement* element = CLayerManager::GetElementFromID(m_room, id);
    return element && element->layer == m_layer ? element : nullptr;
}

CLayerElement* CLayerWalk::Next() {
    if (!m_held) return nullptr;
    // No record went back: the held element and the one that followed it are live, though game code may
    // have moved either to another layer (layer_element_move), whose list the walk must not follow.
    if (Layer_ReturnedRecords() == m_heldAt) {
        if (m_held->layer == m_layer) return m_held->next;
        return m_following && m_following->layer == m_layer ? m_following : nullptr;
    }
    if (!Lives()) return nullptr;
    // The held pointer is only compared here, and read once its id still leads to the same record
    // on this layer.
    if (OnLayer(m_heldId) == m_held) return m_held->next;
    return m_following ? OnLayer(m_followingId) : nullptr;
}
