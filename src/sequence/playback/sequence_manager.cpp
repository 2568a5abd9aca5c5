/*
 * Keeps one table of sequences and one of playing instances, and turns indices, names and script
 * values into their entries. An object's index field is its slot, set once the insert succeeded,
 * so other code can hold the number and look the object up later. Both insert paths register
 * ForgetTables with the collector first. AddRoomSequenceElements builds a room's sequence layer
 * from a list of indices without making the instances.
 */
#include "sequence/objects/sequence_manager.h"

#include "room/layers/layer.h"
#include "room/layers/layer_manager.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/gc/gc.h"
#include "sequence/objects/sequence_table.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/tracks/sequence.h"

#include <algorithm>
#include <cstring>

namespace {

SequenceTable<CSequence> g_sequences;
SequenceTable<CSequenceInstance> g_instances;

void ForgetTables() {
    g_sequences.Forget();
    g_instances.Forget();
}

} // namespace

namespace CSequenceManager {

CSequence* NewSequence() {
    auto* sequence = new CSequence();
    return AddSequence(sequence) >= 0 ? sequence : nullptr;
}

// Returns the slot, or a negative number when the table takes no entry; the sequence's index is
// then left as it was.
int32_t AddSequence(CSequence* sequence) {
    GC_AddRootContainerListener(ForgetTables);
    const int32_t slot = g_sequences.Insert(sequence);
    if (slot >= 0) sequence->index = slot;
    return slot;
}

CSequence* GetSequence(int32_t index) {
    return g_sequences.Get(index);
}

bool ContainsSequence(const CSequence* sequence) {
    return g_sequences.Contains(sequence);
}

CSequence* FindSequenceByName(const char* text) {
    // The walk goes over the capacity, not the count, because slots may be empty. A null text
    // finds nothing, and of two sequences with the same name the one in the lower slot wins.
    for (int32_t i = 0; text != nullptr && i < g_sequences.capacity; ++i) {
        CSequence* sequence = g_sequences.entries[i];
        if (sequence != nullptr && sequence->name != nullptr && std::strcmp(sequence->name, text) == 0)
            return sequence;
    }
    return nullptr;
}

void RemoveSequence(CSequence* sequence) {
    g_sequences.Remove(sequence);
}

int32_t SequenceCount() {
    return g_sequences.count;
}

int32_t SequenceCapacity() {
    return g_sequences.capacity;
}

CSequenceInstance* NewInstance() {
    GC_AddRootContainerListener(ForgetTables);
    auto* instance = new CSequenceInstance();
    const int32_t slot = g_instances.Insert(instance);
    if (slot < 0) {
        // Nothing references it yet.
        delete instance;
        return nullptr;
    }
    instance->index = slot;
    return instance;
}

CSequenceInstance* GetInstance(int32_t index) {
    return g_instances.Get(index);
}

void RemoveInstance(CSequenceInstance* instance) {
    g_instances.Remove(instance);
}

int32_t InstanceCount() {
    return g_instances.count;
}

int32_t InstanceCapacity() {
    return g_instances.capacity;
}

void FreeAll() {
    g_sequences.FreeAll();
    g_instances.FreeAll();
}

void AddRoomSequenceElements(CRoom* room, const int32_t* list) {
    // The first number of the list is its length and the sequence indices follow: {2, 5, 7} asks
    // for sequences 5 and 7.
    if (room == nullptr || list == nullptr || list[0] < 1) return;
    CLayer* layer = CLayerManager::AddLayer(room, 0, "Sequence");
    if (layer == nullptr) return;
    CLayerManager::SetLastLayerID(std::max(Layer_HighestDataLayerID, layer->id));
    for (int32_t i = 1; i <= list[0]; ++i) {
        const int32_t index = list[i];
        if (index < 0 || index >= g_sequences.count || index >= g_sequences.capacity ||
            GetSequence(index) == nullptr)
            continue;
        CSequenceLayerElement* element = CLayerManager::NewSequenceElement();
        element->sequenceIndex = index;
        // The element starts without a playing instance; UpdateInstance passes over it while
        // GetInstance finds none for -1.
        element->instanceIndex = -1;
        // hazards: no-script: an element added without its run-time state runs no event.
        CLayerManager::AddNewElement(room, layer, element, false);
    }
}

} // namespace CSequenceManager

bool Sequence_Exists(int32_t index) {
    return g_sequences.Get(index) != nullptr;
}

const char* Sequence_GetName(int32_t index) {
    const CSequence* sequence = g_sequences.Get(index);
    return sequence != nullptr ? sequence->name : nullptr;
}

int32_t Sequence_FindByName(const char* text) {
    const CSequence* sequence = CSequenceManager::FindSequenceByName(text);
    return sequence != nullptr ? sequence->index : -1;
}

CSequence* Sequence_FromValue(const RValue* value) {
    // An object must be of the sequence kind, a string is looked up by name, and every other value
    // is read as a table index.
    const uint32_t kind = RValue_GetKind(value);
    if (kind == RVK_OBJECT)
        return static_cast<CSequence*>(Sequence_ObjectOfKind(value, OBJECT_KIND_SEQUENCE));
    if (kind == RVK_STRING) return CSequenceManager::FindSequenceByName(RValue_StringOrEmpty(value));
    return CSequenceManager::GetSequence(Arg_GetInt32(value, 0));
}
