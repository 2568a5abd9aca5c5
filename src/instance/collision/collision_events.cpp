#include "instance/collision/collision_events.h"

#include "instance/instances/collision_tree.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct CollisionPair {
    CInstance* self;
    CInstance* other;
};

std::vector<CollisionPair> g_Pairs;
std::vector<CInstance*> g_Requeue;
// The phase's stamp: compared for equality only, it starts again at 0 past INT32_MAX and so never
// reaches the -1 of an instance not yet handled.
CIdCounter g_CollisionStamps(0);
// The dispatch stamp of the phase under way: instances that game code made during it (while the moved
// boxes were refreshed) take part from the next phase on.
int64_t g_PhaseStamp = INT64_MAX;

bool HasEventFor(const CInstance* instance, const CInstance* other) {
    return instance->object && instance->object->GetEvent(EVENT_COLLISION, other->object_index);
}

void RestorePrevious(CInstance* instance) {
    instance->SetPosition(instance->xprevious, instance->yprevious);
    if (instance->pathState) instance->SetPathPosition(instance->pathState->path_positionprevious);
}

void Advance(CInstance* instance) {
    instance->FollowPath();
    instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
}

bool IsSolid(const CInstance* instance) {
    return (instance->flags & INSTANCE_SOLID) != 0;
}

// The events of a pair that collides, with the solid rule around them.
void RunPairEvents(CInstance* self, CInstance* other) {
    if (IsSolid(self) || IsSolid(other)) {
        RestorePrevious(self);
        RestorePrevious(other);
    }
    const int32_t selfObject = self->object_index, otherObject = other->object_index;
    Event_Perform(self, other, EVENT_COLLISION, otherObject);
    // The first event may have destroyed or deactivated the other instance: then it has no event.
    if (other->IsLive()) Event_Perform(other, self, EVENT_COLLISION, selfObject);
    if (!IsSolid(self) && !IsSolid(other)) return;
    Advance(self);
    Advance(other);
    // Both were just moved: the test must see the boxes of the new positions.
    if (self->CollisionInstance(other, true)) {
        RestorePrevious(self);
        RestorePrevious(other);
    }
}

void FindPairs() {
    CInstanceLink* queue = CollisionQueues_Events();
    CollisionRTree* tree = CollisionTree_Get();
    while (queue->next != queue) {
        CInstanceLink* link = queue->next;
        link->Unlink();
        CInstance* instance = link->instance;
        if (!instance->IsLive()) continue;
        if (instance->createStamp > g_PhaseStamp) {
            g_Requeue.push_back(instance);
            continue;
        }
        const float min[2] = {std::min(instance->bbox_left, instance->bbox_right),
                              std::min(instance->bbox_top, instance->bbox_bottom)};
        const float max[2] = {std::max(instance->bbox_left, instance->bbox_right),
                              std::max(instance->bbox_top, instance->bbox_bottom)};
        tree->Search(min, max,
                     [instance](CInstance* candidate) { return Collision_PairVisitor(candidate, instance); });
        if (instance->flags & INSTANCE_PRECISE_BOX) {
            const CSprite* mask = Sprite_Get(instance->GetMaskSpriteIndex());
            if (mask && mask->frameCount > 1) g_Requeue.push_back(instance);
        }
        instance->collisionStamp = g_CollisionStamps.Peek();
    }
}

// In a rollback session managed instances are outside the tree: every pair of objects that can
// collide and involves a managed object is tested instance by instance.
void TestManagedPairs() {
    std::vector<std::pair<int32_t, int32_t>> objectPairs;
    CollisionPairs_ForEach([&](int32_t a, int32_t b) { objectPairs.emplace_back(a, b); });
    for (const auto& [a, b] : objectPairs) {
        CObject* first = Object_Get(a);
        CObject* second = Object_Get(b);
        if (!first || !second || !((first->flags | second->flags) & COBJECT_MANAGED)) continue;
        std::vector<CInstance*> firsts, seconds;
        for (auto* node = first->ownInstances.head; node; node = node->next)
            firsts.push_back(node->value);
        for (auto* node = second->ownInstances.head; node; node = node->next)
            seconds.push_back(node->value);
        for (CInstance* self : firsts) {
            for (CInstance* other : seconds) {
                if (self == other || !self->IsLive() || !other->IsLive()) continue;
                if (self->CollisionInstance(other, true)) RunPairEvents(self, other);
            }
        }
    }
}

} // namespace

CIdCounter& Collision_Stamps() {
    return g_CollisionStamps;
}

bool Collision_PairVisitor(CInstance* candidate, CInstance* self) {
    if (candidate == self || candidate->collisionStamp == g_CollisionStamps.Peek() ||
        candidate->createStamp > g_PhaseStamp)
        return true;
    if (HasEventFor(self, candidate) || HasEventFor(candidate, self)) g_Pairs.push_back({self, candidate});
    return true;
}

void Collision_PerformPair(CInstance* self, CInstance* other) {
    if (!self->CollisionInstance(other, false)) return;
    if ((self->flags | other->flags) & INSTANCE_DEACTIVATED) return;
    other->QueueCollisionEvents();
    RunPairEvents(self, other);
}

void Collision_HandleEvents() {
    g_Pairs.clear();
    if (g_Pairs.capacity() < 64) g_Pairs.reserve(64);
    if (CollisionTree_Get()) {
        g_PhaseStamp = g_DispatchStamp++;
        CollisionTree_UpdateMoved();
        FindPairs();
        g_PhaseStamp = INT64_MAX;
        g_CollisionStamps.Take();
        // Queuing puts an instance in front: the last set aside goes first, so the queue keeps its order.
        for (auto it = g_Requeue.rbegin(); it != g_Requeue.rend(); ++it)
            (*it)->QueueCollisionEvents();
        g_Requeue.clear();
        const size_t count = g_Pairs.size();
        for (size_t i = 0; i < count; ++i)
            Collision_PerformPair(g_Pairs[i].self, g_Pairs[i].other);
    }
    if (Collision_RollbackActive) TestManagedPairs();
}
