// CLayerWalk: a walk over a room's layers from the deepest (the tail) to the front, and over each
// layer's elements from the head, while game code runs between its steps (Draw events, layer scripts,
// effect methods). That code may destroy the layer in hand, its elements or its neighbours, whose
// records then go back to the pools and may be taken again. Whenever a record went back, the walk finds
// its place again by ids: past a destroyed element it goes on with the element that followed it; past a
// destroyed layer with the layer that was in front of it, or else with the deepest layer in front of its
// depth; the rest of a destroyed layer's elements is skipped. Main thread only.
#pragma once

#include <cstdint>

class CLayer;
class CRoom;
struct CLayerElement;

class CLayerWalk {
  public:
    // Starts at the room's deepest layer (room not null), or at the given layer of the room.
    explicit CLayerWalk(CRoom* room);
    CLayerWalk(CRoom* room, CLayer* layer);
    CLayerWalk(const CLayerWalk&) = delete;
    CLayerWalk& operator=(const CLayerWalk&) = delete;

    // The layer in hand; null once the walk is over. It may have been destroyed since: see Lives.
    CLayer* Layer() const { return m_layer; }
    // False once game code destroyed the layer in hand.
    bool Lives();
    // On to the next layer towards the front.
    void NextLayer();

    // Around the contents of the layer in hand (Layer_BeginContents, Layer_EndContents). The end of a
    // layer that game code destroyed meanwhile only resets the shader that the begin selected.
    void BeginContents(int32_t type, int32_t subtype);
    void EndContents(int32_t type, int32_t subtype);

    // The first element of the layer in hand; null when it has none or is gone.
    CLayerElement* FirstElement();
    // Before game code runs for an element of the layer in hand: what the walk needs to go on after it.
    void Hold(CLayerElement* element);
    // After it: the held element's successor; when game code destroyed the held element or moved it to
    // another layer, the element that followed it when it was held (if that one is still on the layer);
    // null at the end.
    CLayerElement* Next();

  private:
    void Enter(CLayer* layer);
    // The element of that id when it is on the layer in hand.
    CLayerElement* OnLayer(int32_t id) const;

    CRoom* m_room;
    CLayer* m_layer = nullptr;
    bool m_lives = false;
    uint64_t m_layerChecked = 0;
    int32_t m_id = -1;
    int32_t m_depth = 0;
    bool m_hasFront = false;
    int32_t m_frontId = -1;
    int32_t m_shader = -1;

    CLayerElement* m_held = nullptr;
    int32_t m_heldId = -1;
    CLayerElement* m_following = nullptr;
    int32_t m_followingId = -1;
    uint64_t m_heldAt = 0;
};
