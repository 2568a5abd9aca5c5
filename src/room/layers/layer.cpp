/*
 * Keeps a room layer's own data: its script and effect values, the cells of its tilemaps and the
 * linked list of its elements. Values that are objects need the garbage collector, so storing the
 * first one makes a proxy in the collector's root set, whose Mark reaches back into the layer.
 * Reset cuts that tie before it frees the values. The list functions only relink elements: they
 * neither free them nor change elementCount.
 */
#include "room/layers/layer.h"

#include "room/script_values.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"
#include "runtime/values/script_call.h"

#include <algorithm>
#include <cstring>
#include <new>

// Only the array that type selects is counted; an unknown type has 0 values.
int32_t CLayerEffectParam::ValueCount() const {
    switch (type) {
    case LAYER_EFFECT_FLOAT:
        return static_cast<int32_t>(floats.size());
    case LAYER_EFFECT_INT:
        return static_cast<int32_t>(integers.size());
    case LAYER_EFFECT_BYTE:
        return static_cast<int32_t>(bytes.size());
    case LAYER_EFFECT_TEXT:
        return static_cast<int32_t>(texts.size());
    default:
        return 0;
    }
}

// Cells inside the image are not the element's to delete. Clearing both fields makes a second call
// harmless.
void CTilemapLayerElement::FreeCells() {
    if (!cellsInImage) delete[] cells;
    cells = nullptr;
    cellsInImage = false;
}

// The old cells go first, so words must not point into them. Width and height stay as they are and
// have to fit count, as SetSize copies by them.
void CTilemapLayerElement::SetOwnedCells(const uint32_t* words, int64_t count) {
    FreeCells();
    if (count <= 0) return;
    cells = new uint32_t[static_cast<size_t>(count)];
    std::memcpy(cells, words, static_cast<size_t>(count) * sizeof(uint32_t));
}

// Kept cells stay at their column and row: from 4x3 to 6x2, the first two rows keep their 4 cells,
// columns 4 and 5 become 0 and the third row is dropped.
void CTilemapLayerElement::SetSize(int32_t newWidth, int32_t newHeight) {
    if (newWidth == width && newHeight == height) return;
    newWidth = std::max(newWidth, 1);
    newHeight = std::max(newHeight, 1);
    // Made before the old cells are freed: if new throws, the tilemap is unchanged.
    auto* resized = new uint32_t[static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight)]();
    if (cells) {
        const int32_t keptWidth = std::min(newWidth, width), keptHeight = std::min(newHeight, height);
        for (int32_t row = 0; row < keptHeight; ++row)
            std::memcpy(resized + static_cast<size_t>(row) * static_cast<size_t>(newWidth),
                        cells + static_cast<size_t>(row) * static_cast<size_t>(width),
                        static_cast<size_t>(std::max(keptWidth, 0)) * sizeof(uint32_t));
    }
    // Also clears cellsInImage, so that the new array is later deleted as an owned one.
    FreeCells();
    cells = resized;
    width = newWidth;
    height = newHeight;
}

CLayer::CLayer() {
    beginScript = ScriptValue_None();
    endScript = ScriptValue_None();
    RValue_SetUndefined(&effect);
}

CLayer::~CLayer() {
    Reset();
}

void CLayer::DetachProxy() {
    if (!proxy) return;
    // The proxy can outlive the layer until the collector frees it; with this null its Mark no
    // longer reads the layer.
    proxy->layer = nullptr;
    GC_RemoveFromRootContainer(proxy);
    // A proxy made while the collector was off has no slot: the collector would never free it.
    if (proxy->slotIndex < 0) delete proxy;
    proxy = nullptr;
}

void CLayer::Reset() {
    DetachProxy();
    RValue_Free(&beginScript);
    RValue_Free(&endScript);
    RValue_Free(&effect);
    id = -1;
    depth = 0;
    xOffset = yOffset = 0;
    hspeed = vspeed = 0;
    visible = true;
    destroyGuard = false;
    automatic = false;
    name.reset();
    beginScript = ScriptValue_None();
    endScript = ScriptValue_None();
    effectHooks = true;
    effectEnabled = true;
    RValue_SetUndefined(&effect);
    effectSettings.reset();
    shader = -1;
    elementHead = elementTail = nullptr;
    elementCount = 0;
    next = previous = nullptr;
}

void CLayer::SetName(const char* text) {
    if (text)
        name = text;
    else
        name.reset();
}

// The proxy is made when the first object is stored and kept until Reset, so a layer with plain
// numbers takes no place in the root set. If it cannot be made, the slot keeps its old value.
void CLayer::StoreValue(RValue* slot, const RValue* value) {
    if (ScriptValue_IsObject(value) && !proxy) {
        // The proxy keeps itself as it is made: its room in the root set is had first.
        if (!GC_ReserveRootContainer(1)) throw std::bad_alloc();
        proxy = new Layer_GCProxy(this);
    }
    ScriptValue_Store(slot, value, proxy);
}

// A value that fails the check leaves the old script in place.
void CLayer::SetBeginScript(const RValue* value) {
    if (ScriptRef_Check(value, "layer_script_begin")) StoreValue(&beginScript, value);
}

void CLayer::SetEndScript(const RValue* value) {
    if (ScriptRef_Check(value, "layer_script_end")) StoreValue(&endScript, value);
}

void CLayer::SetEffect(const RValue* value) {
    StoreValue(&effect, value);
}

namespace {

// An object counts only if it is a method. Otherwise index 0 is a script and a negative one, such
// as -1, is none.
bool IsUsableScript(const RValue* value) {
    if (RValue_GetKind(value) == RVK_OBJECT) return Script_IsMethodObject(value->obj);
    // hazards: no-script: objects are answered above; any other kind converts without script code.
    return RValue_ToInt32(value) >= 0;
}

} // namespace

bool CLayer::HasBeginScript() const {
    return IsUsableScript(&beginScript);
}

bool CLayer::HasEndScript() const {
    return IsUsableScript(&endScript);
}

Layer_GCProxy::Layer_GCProxy(CLayer* owner) : QXObjectBase(0, RVK_UNSET), layer(owner) {
    objectKind = OBJECT_KIND_CONTAINER;
    GC_RegisterObject(this);
    // Its maker reserved the room: the add cannot be refused.
    static_cast<void>(GC_AddToRootContainer(this));
}

bool Layer_GCProxy::Mark(uint32_t* bitmap, uint32_t bitCount) {
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    if (layer) {
        GC_MarkValue(&layer->beginScript, this);
        GC_MarkValue(&layer->endScript, this);
        GC_MarkValue(&layer->effect, this);
    }
    return true;
}

// In an empty list the element becomes head and tail at once.
void LayerElements_PushHead(CLayer* layer, CLayerElement* element) {
    element->previous = nullptr;
    element->next = layer->elementHead;
    if (layer->elementHead)
        layer->elementHead->previous = element;
    else
        layer->elementTail = element;
    layer->elementHead = element;
}

void LayerElements_Append(CLayer* layer, CLayerElement* element) {
    element->next = nullptr;
    element->previous = layer->elementTail;
    if (layer->elementTail)
        layer->elementTail->next = element;
    else
        layer->elementHead = element;
    layer->elementTail = element;
}

// The element after must be on this layer's list; when it is the tail, the new element takes over
// as tail.
void LayerElements_InsertAfter(CLayer* layer, CLayerElement* after, CLayerElement* element) {
    element->previous = after;
    element->next = after->next;
    if (after->next)
        after->next->previous = element;
    else
        layer->elementTail = element;
    after->next = element;
}

// The element must be on this layer's list. One already unlinked has no neighbours, so a second
// call would set head and tail to null and lose the whole list.
void LayerElements_Unlink(CLayer* layer, CLayerElement* element) {
    (element->previous ? element->previous->next : layer->elementHead) = element->next;
    (element->next ? element->next->previous : layer->elementTail) = element->previous;
    element->next = element->previous = nullptr;
}

CInstance* LayerElement_BoundInstance(const CLayerElement* element) {
    return element->kind == LAYER_ELEMENT_INSTANCE
               ? static_cast<const CInstanceLayerElement*>(element)->instance
               : nullptr;
}
