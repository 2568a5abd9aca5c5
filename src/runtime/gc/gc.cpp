// The collector's bookkeeping outside the pass: the owner stack, the write barrier, the mark queue,
// object registration and the switches.
#include "runtime/gc/gc.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/gc/gc_array.h"
#include "runtime/gc/gc_state.h"
#include "runtime/gc/gc_young.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <cstring>
#include <new>

bool g_GCEnabled = true;
GCState g_GC;

namespace {

constexpr int32_t kRememberedCapacity = 16;

CIncrementalPtrSet& Remembered(int generation) {
    (void)GC_AddToSet(g_GC.generations[generation].remembered, nullptr); // a null pointer only makes it
    return *g_GC.generations[generation].remembered;
}

// Adds an object to a set the collections rely on from one pass to the next; a refusal stops the
// young collections from freeing until a pass of every generation has rebuilt the sets (see
// GCState::setRefused).
void AddToLastingSet(CIncrementalPtrSet*& set, void* object) {
    if (!GC_AddToSet(set, object)) g_GC.setRefused = g_GC.refused = true;
}

// A white object inside the range being collected, of a generation being collected, while marking
// runs (once the sweep started, nothing the mutator can reach is white).
bool IsWhiteInPass(const QXObjectBase* object) {
    return GC_Marking() && GC_InCollectedRange(object->slotIndex) &&
           object->markFrame != g_GC.collectorFrame && object->generation <= g_GC.passGeneration;
}

// The generation the object has once the promotion in progress is over: while promotion walks the
// collected generations' slots, an object it has yet to reach counts as promoted already, so that the
// barrier records an old-to-young reference by the generations both ends will have.
int SettledGeneration(const QXObjectBase* object) {
    const int generation = object->generation;
    if (g_GC.passInProgress && g_GC.stage == GCStage::Promote && generation < g_GC.passGeneration - 1 &&
        object->slotIndex >= g_GC.cursor && object->slotIndex <= g_GC.promoteLast)
        return generation + 1;
    return generation;
}

// Records a reference from an older holder to a younger target: the target in its generation's
// remembered set, the holder in those of the generations between the two.
void RememberReference(QXObjectBase* holder, int holderGeneration, QXObjectBase* target, int targetGeneration) {
    GC_Remember(targetGeneration, target);
    for (int g = targetGeneration + 1; g < holderGeneration; ++g)
        GC_Remember(g, holder);
}

} // namespace

void GC_PushOwner(QXObjectBase* owner) {
    // A push with the collector off (or above one made then) is counted instead, so that its pop pops
    // nothing.
    if (!g_GCEnabled || g_GC.ownersSkipped > 0) {
        ++g_GC.ownersSkipped;
        return;
    }
    // The writes under an owner left off the stack would pass the write barrier under another holder (or
    // none), and an old object's new young value would go unrecorded: no room fails the push.
    if (!GC_GrowArray(g_GC.owners, g_GC.ownerCapacity, int64_t{g_GC.ownerCount} + 1)) throw std::bad_alloc();
    g_GC.owners[g_GC.ownerCount++] = owner;
}

void GC_PopOwner() {
    GC_PopOwners(1);
}

void GC_PopOwners(int32_t n) {
    if (n <= 0) return;
    const int32_t skipped = n < g_GC.ownersSkipped ? n : g_GC.ownersSkipped;
    g_GC.ownersSkipped -= skipped;
    n -= skipped;
    g_GC.ownerCount = n >= g_GC.ownerCount ? 0 : g_GC.ownerCount - n;
}

GCOwnerScope::GCOwnerScope(QXObjectBase* owner) : m_depth(g_GC.ownerCount), m_skipped(g_GC.ownersSkipped) {
    GC_PushOwner(owner);
}

GCOwnerScope::~GCOwnerScope() {
    if (g_GC.ownerCount > m_depth) g_GC.ownerCount = m_depth;
    if (g_GC.ownersSkipped > m_skipped) g_GC.ownersSkipped = m_skipped;
}

QXObjectBase* GC_GetCurrentOwner() {
    return g_GC.ownerCount > 0 ? g_GC.owners[g_GC.ownerCount - 1] : nullptr;
}

void GC_WriteBarrier(QXObjectBase* holder, QXObjectBase* target) {
    if (!g_GCEnabled) {
        g_GC.youngTracking = false; // a store the kept set misses
        return;
    }
    if (holder == nullptr || target == nullptr) return;
    bool queued = false;
    if (IsWhiteInPass(target) &&
        (holder->markFrame == g_GC.collectorFrame || !GC_InCollectedRange(holder->slotIndex))) {
        GC_QueueForMark(target, true);
        queued = true;
    }
    const int holderGeneration = SettledGeneration(holder);
    const int targetGeneration = SettledGeneration(target);
    if (holderGeneration > targetGeneration) {
        RememberReference(holder, holderGeneration, target, targetGeneration);
        if (!queued && IsWhiteInPass(target)) GC_QueueForMark(target, true);
    }
    // A young collection traverses only what it may free: a young object stored into anything else
    // is kept for it (gc_young.h).
    if (targetGeneration == 0 && g_GC.youngTracking && GC_YoungCollectable(target) &&
        !GC_YoungCollectable(holder))
        GC_YoungKeep(target);
}

void GC_QueueForMark(QXObjectBase* object, bool forced) {
    if (g_GC.referenceVisitor != nullptr) {
        g_GC.referenceVisitor(object, g_GC.referenceVisitorUser);
        return;
    }
    if (g_GC.youngMarking) {
        GC_YoungQueue(object, forced);
        return;
    }
    ++g_GC.examined;
    if (QXObjectBase* holder = g_GC.markHolder; holder != nullptr && holder->generation > object->generation)
        RememberReference(holder, holder->generation, object, object->generation);
    if ((object->flags & OBJECT_QUEUED) != 0 || object->markFrame == g_GC.collectorFrame) return;
    if (!forced && object->generation > g_GC.highestToMark) return;
    if (object->generation == 0 && GC_YoungCollectable(object)) {
        if (!GC_GrowArray(g_GC.greyYoung, g_GC.greyYoungCapacity, int64_t{g_GC.greyYoungCount} + 1)) {
            g_GC.refused = true;
            return;
        }
        g_GC.greyYoung[g_GC.greyYoungCount++] = g_GC.work.Count();
    }
    if (!g_GC.work.Push(GCWorkItem{object, forced, false})) {
        g_GC.refused = true;
        return;
    }
    object->flags |= OBJECT_QUEUED;
}

void GC_VisitReferences(QXObjectBase* object, GCReferenceVisitor visit, void* user) {
    GCReferenceVisitor outer = g_GC.referenceVisitor;
    void* outerUser = g_GC.referenceVisitorUser;
    g_GC.referenceVisitor = visit;
    g_GC.referenceVisitorUser = user;
    object->Mark(nullptr, 0);
    g_GC.referenceVisitor = outer;
    g_GC.referenceVisitorUser = outerUser;
}

bool GC_PrepareBitmap(uint32_t*& bits, int32_t& bitCount, bool clear) {
    const int32_t wanted = GCSlotTable::PaddedSize(g_GC.slots.capacity);
    if (wanted != bitCount) {
        const int32_t oldWords = bitCount / 32;
        auto* resized = static_cast<uint32_t*>(
            MemoryManager_Realloc(bits, sizeof(uint32_t) * (wanted / 32), __FILE__, __LINE__));
        if (resized == nullptr && wanted > 0) {
            if (clear && bits != nullptr) std::memset(bits, 0, sizeof(uint32_t) * (bitCount / 32));
            return false;
        }
        bits = resized;
        for (int32_t w = oldWords; w < wanted / 32; ++w)
            bits[w] = 0;
        bitCount = wanted;
    }
    if (clear && bits != nullptr) std::memset(bits, 0, sizeof(uint32_t) * (bitCount / 32));
    return true;
}

void GC_MarkValue(const RValue* value, QXObjectBase* /*holder*/) {
    const uint32_t kind = value->kind & RVK_MASK;
    if ((kind == RVK_ARRAY || kind == RVK_OBJECT || kind == RVK_ACCESSOR) && value->obj != nullptr)
        GC_QueueForMark(value->obj, false);
}

void GC_ClearWorkFlags() {
    for (int32_t i = g_GC.work.Position(); i < g_GC.work.Count(); ++i)
        g_GC.work.At(i).object->flags &= ~OBJECT_QUEUED;
    g_GC.work.Clear();
    g_GC.greyYoungCount = 0;
}

bool GC_NoteWeakTarget(QXObjectBase* object) {
    return GC_AddToSet(g_GC.weakTargets, object);
}

bool GC_AddToSet(CIncrementalPtrSet*& set, void* pointer) {
    if (set == nullptr) {
        set = new (std::nothrow) CIncrementalPtrSet();
        if (set == nullptr) return false;
        // A set without its block refuses every pointer added to it, which answers the refusal.
        (void)set->Init(kRememberedCapacity);
    }
    return PtrSet_Add(set, pointer);
}

void GC_Remember(int generation, QXObjectBase* object) {
    object->flags |= OBJECT_REMEMBERED; // the sweep looks up only objects that carry it
    AddToLastingSet(g_GC.generations[generation].remembered, object);
}

void GC_Forget(int generation, QXObjectBase* object) {
    if (g_GC.generations[generation].remembered != nullptr)
        PtrSet_Remove(g_GC.generations[generation].remembered, object);
    if (generation == g_GC.mergeInto && g_GC.mergeFrom != nullptr) PtrSet_Remove(g_GC.mergeFrom, object);
}

void GC_MergeRemembered(int32_t units) {
    if (g_GC.mergeFrom == nullptr) return;
    CIncrementalPtrSet& into = Remembered(g_GC.mergeInto);
    const auto move = [&into](void* member) {
        if (!into.Add(member)) g_GC.setRefused = g_GC.refused = true;
    };
    if (!g_GC.mergeFrom->Drain(units, move)) return;
    delete g_GC.mergeFrom;
    g_GC.mergeFrom = nullptr;
    g_GC.mergeInto = -1;
}

void GC_ForgetWeakTarget(QXObjectBase* object) {
    if (g_GC.weakTargets != nullptr) PtrSet_Remove(g_GC.weakTargets, object);
}

int GC_GetAllocGeneration() {
    return g_GC.loadingGameData ? 4 : 0;
}

void GC_SetLoadingGameData(bool loading) {
    g_GC.loadingGameData = loading;
}

bool GC_SetGlobalObject(QXObjectBase* global) {
    QXObjectBase* old = g_GC.globalObject;
    // Generation 4 remembers the global whatever its own generation. The new entry is made before the
    // old one goes: a global the set cannot take would be no root, and a full collection would free
    // everything that only it reaches.
    if (global != nullptr) {
        if (!GC_AddToSet(g_GC.generations[4].remembered, global)) return false;
        global->flags |= OBJECT_REMEMBERED;
    }
    if (old != nullptr && old != global) {
        GC_RemoveFromGenerations(old);
        if (old->generation < 4) GC_Forget(4, old);
    }
    g_GC.globalObject = global;
    return true;
}

QXObjectBase* GC_GetGlobalObject() {
    return g_GC.globalObject;
}

void GC_RegisterObject(QXObjectBase* object) {
    object->generation = GC_GetAllocGeneration();
    object->creationFrame = g_GC.collectorFrame;
    object->flags |= OBJECT_UNTRACKED; // until it has its slot
    if (!g_GCEnabled) return;
    ++g_GC.madeSinceStep;
    ++g_GC.madeSinceYoung;
    const bool ranged = g_GC.passInProgress;
    object->slotIndex =
        g_GC.slots.Alloc(object, ranged ? g_GC.rangeLo : 0, ranged ? g_GC.rangeHi : 0, object->generation);
    // Without memory for its entry, or for the bitmaps to cover it, the object lives on uncollected, as
    // objects made with the collector off do.
    if (object->slotIndex < 0) return;
    if ((object->slotIndex >= g_GC.madeBitCount || object->slotIndex >= g_GC.markBitCount) &&
        !(GC_PrepareBitmap(g_GC.madeBits, g_GC.madeBitCount, false) &&
          GC_PrepareBitmap(g_GC.markBits, g_GC.markBitCount, false))) {
        g_GC.slots.Free(object->slotIndex);
        object->slotIndex = -1;
        return;
    }
    g_GC.generations[object->generation].IncludeSlot(object->slotIndex);
    GC_SetMarkBit(g_GC.madeBits, static_cast<uint32_t>(g_GC.madeBitCount), object->slotIndex);
    object->flags &= ~OBJECT_UNTRACKED;
}

void GC_UnregisterObject(QXObjectBase* object) {
    if (GC_InSlotTable(object)) {
        g_GC.slots.Free(object->slotIndex);
        GC_YoungForget(object);
    }
    object->slotIndex = -1;
    object->generation = 0;
}

void GC_RemoveFromGenerations(QXObjectBase* object) {
    const int generation = SettledGeneration(object);
    for (int g = 0; g <= generation && g < kGCGenerations; ++g)
        GC_Forget(g, object);
}

int32_t GC_NextPowerOfTwo(int32_t n) {
    int32_t power = 1;
    while (power < n)
        power <<= 1;
    return power;
}

void GC_RehashSet(CPtrSet*& set, int32_t capacity) {
    // Refusals answer null here rather than raise: the old set serves on.
    const MemoryManagerUnraisedScope unraised;
    auto* rehashed = new (std::nothrow) CPtrSet();
    if (rehashed == nullptr) return;
    bool whole = rehashed->Init(capacity);
    set->ForEach([&](CPtrSet::Element& entry) { whole = whole && rehashed->Insert(entry.key, entry.value); });
    if (!whole) {
        delete rehashed;
        return;
    }
    delete set;
    set = rehashed;
}

void GCGeneration::AddRoot(QXObjectBase* object) {
    // A root left out may be reachable only through it: the collection frees nothing.
    if (!GC_GrowArray(roots, rootCapacity, int64_t{rootCount} + 1)) {
        g_GC.refused = true;
        return;
    }
    roots[rootCount++] = object;
}

QXObjectBase* GC_GetSlotObject(int32_t slot) {
    if (slot < 0 || slot >= g_GC.slots.capacity) return nullptr;
    // An unreachable object that the sweep in progress has yet to free is gone already for everyone
    // else: answering it would make it reachable again.
    if (g_GC.passInProgress && g_GC.stage == GCStage::Sweep && slot >= g_GC.cursor && slot < g_GC.rangeHi &&
        g_GC.slots.generations[slot] <= g_GC.passGeneration && slot < g_GC.markBitCount &&
        ((g_GC.markBits[slot >> 5] >> (slot & 31)) & 1u) == 0)
        return nullptr;
    return g_GC.slots.objects[slot];
}

QXObjectBase* GC_FindObject(const void* address) {
    if (address == nullptr) return nullptr;
    for (int32_t slot = 0; slot < g_GC.slots.capacity; ++slot) {
        QXObjectBase* object = GC_GetSlotObject(slot);
        if (object == address) return object;
    }
    return nullptr;
}

int32_t GC_GetSlotCapacity() {
    return g_GC.slots.capacity;
}

int32_t GC_GetLiveCount() {
    return g_GC.slots.liveCount;
}

int32_t GC_CountGeneration(int generation) {
    int32_t count = 0;
    for (int32_t i = 0; i < g_GC.slots.capacity; ++i)
        count += g_GC.slots.generations[i] == generation ? 1 : 0;
    return count;
}

bool GC_IsFrameWorkEnabled() {
    return g_GC.frameWorkEnabled;
}
void GC_SetFrameWorkEnabled(bool enabled) {
    g_GC.frameWorkEnabled = enabled;
}
void GC_SetThreadSetting(bool on) {
    g_GC.threadSetting = on;
}
bool GC_IsThreadInUse() {
    return g_GC.threadInUse;
}

void GC_RequestCollection() {
    g_GC.collectionRequested = true;
    g_GC.nextTarget = 3;
}

int64_t GC_GetBudget() {
    return g_GC.budget;
}
void GC_SetBudget(int64_t microseconds) {
    // A step's deadline, a clock reading plus the budget, stays a number.
    g_GC.budget = std::clamp<int64_t>(microseconds, 0, kGCLargestBudget);
}
bool GC_IsDisposalEnabled() {
    return g_GC.disposalEnabled;
}
void GC_SetDisposalEnabled(bool enabled) {
    g_GC.disposalEnabled = enabled;
}
bool GC_IsPassInProgress() {
    return g_GC.passInProgress;
}
bool GC_CompletedThisFrame() {
    return g_GC.completedThisFrame;
}
