#include "instance/collision/collision_queries.h"

#include "base/console/console_printf.h"
#include "instance/collision/collision_mode.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/saving/managed_mode.h"
#include "instance/instances/room_instances.h"
#include "runtime/values/code_error.h"
#include "sprite/sprite.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

CInstance* AsInstance(QXObjectBase* object) {
    return object && object->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

// How far beyond a box's right and bottom edges the shape tests still accept a shape (a whole pixel
// in the integer collision mode); tree searches widen their boxes by it.
float Reach() {
    return Collision_IntegerBounds() ? 1.0f : 0.0f;
}

// What a query found: the first instance, and every one when a list is kept.
struct Hits {
    CollisionHitList* list;
    CInstance* first = nullptr;

    // Whether the search goes on.
    bool Add(CInstance* instance) {
        if (!first) first = instance;
        if (list) list->push_back(instance);
        return list != nullptr;
    }
};

bool IsOrDescends(const CObject* object, int32_t index) {
    return object && (object->index == index || Object_IsChildOf(object, index));
}

// The tree visitors' target test.
bool MatchesTarget(const CInstance* instance, int32_t target) {
    if (target == -3) return true;
    if (target >= 100000) return instance->id == target;
    if (target < 0) Console_Printf("not sure if this should happen\n");
    return IsOrDescends(instance->object, target);
}

// Files the instance in the tree unless the exclusion mask keeps it out (or, with requireSprite, it
// has no collision sprite).
void FileInstance(CInstance* instance, bool requireSprite) {
    if (instance->flags & CollisionTree_ExclusionMask) return;
    if (requireSprite && !Sprite_Get(instance->GetMaskSpriteIndex())) return;
    instance->ComputeBoundingBox(true);
}

// Visits the live instances of the target in list order, skipping self with notMe; visit answers
// whether to go on.
template <typename Visit> void WalkTarget(QXObjectBase* self, int32_t target, bool notMe, Visit&& visit) {
    const CInstance* me = AsInstance(self);
    auto consider = [&](CInstance* instance) {
        if (!instance->IsLive() || (notMe && instance == me)) return true;
        return visit(instance);
    };
    if (target >= 100000) {
        if (notMe && me && me->id == target) return;
        if (CInstance* instance = CInstance::Find(target)) consider(instance);
        return;
    }
    if (target == -3) {
        if (!Room_Current) return;
        for (CInstance* instance = Room_Current->active.head; instance; instance = instance->roomNext)
            if (!consider(instance)) return;
        return;
    }
    CObject* object = target >= 0 ? Object_Get(target) : nullptr;
    if (!object) return;
    for (auto* node = object->allInstances.head; node && node->value; node = node->next)
        if (!consider(node->value)) return;
}

// The candidates of a query, collected from the tree before any test runs (a test may refresh a box
// and so change the tree). A test may also run script code (the animation events of a skeleton's
// pose) that makes a query of its own: each query in progress has the list of its nesting depth, which
// keeps its storage for the next query at that depth.
class CandidateList {
  public:
    CandidateList() {
        if (s_depth == s_lists.size()) s_lists.emplace_back();
        m_list = &s_lists[s_depth++];
        m_list->clear();
    }
    ~CandidateList() { --s_depth; }
    CandidateList(const CandidateList&) = delete;
    CandidateList& operator=(const CandidateList&) = delete;
    CollisionHitList& operator*() const { return *m_list; }

  private:
    static inline std::deque<CollisionHitList> s_lists; // a deque: lists in use stay where they are
    static inline size_t s_depth = 0;
    CollisionHitList* m_list;
};

// The tree's entries whose boxes meet the box, into out.
void TreeCandidates(CollisionHitList& out, float left, float top, float right, float bottom) {
    if (CollisionRTree* tree = CollisionTree_Get()) {
        const float min[2] = {left, top}, max[2] = {right, bottom};
        tree->Search(min, max, [&](CInstance* instance) {
            out.push_back(instance);
            return true;
        });
    }
}

// Runs test on the candidates that are live instances of the target (not self with notMe).
template <typename Test>
void VisitCandidates(const CollisionHitList& candidates, QXObjectBase* self, int32_t target, bool notMe,
                     Test&& test, Hits& hits) {
    for (CInstance* instance : candidates) {
        if (instance->objectKind != OBJECT_KIND_INSTANCE || !instance->IsLive()) continue;
        if (!MatchesTarget(instance, target) || (notMe && instance == self)) continue;
        if (test(instance) && !hits.Add(instance)) return;
    }
}

template <typename Test>
void WalkQuery(QXObjectBase* self, int32_t target, bool notMe, Test&& test, Hits& hits) {
    WalkTarget(self, target, notMe,
               [&](CInstance* instance) { return !test(instance) || hits.Add(instance); });
}

// Whether a line from (x1, y1) to (x2, y2), x1 <= x2, clipped to the box's columns [left, right + 1),
// has a y-range that meets [top, bottom + 1). A little slack keeps rounding from losing a touch; the
// shape test decides exactly.
bool LineMeetsBox(double x1, double y1, double x2, double y2, const CollisionRTree::Rect& box) {
    constexpr double kSlack = 0.01;
    const double left = box.min[0] - kSlack, right = box.max[0] + 1 + kSlack;
    const double top = box.min[1] - kSlack, bottom = box.max[1] + 1 + kSlack;
    if (x2 < left || x1 > right) return false;
    double ya = y1, yb = y2;
    if (x2 > x1) {
        const double slope = (y2 - y1) / (x2 - x1);
        ya = y1 + (std::max(x1, left) - x1) * slope;
        yb = y1 + (std::min(x2, right) - x1) * slope;
    }
    return std::min(ya, yb) <= bottom && std::max(ya, yb) >= top;
}

void LineCandidates(const CollisionRTree::Node* node, double x1, double y1, double x2, double y2,
                    CollisionHitList& out) {
    for (int i = 0; i < node->count; ++i) {
        if (!LineMeetsBox(x1, y1, x2, y2, node->branch[i].rect)) continue;
        if (node->IsLeaf())
            out.push_back(node->Data(i));
        else
            LineCandidates(node->Child(i), x1, y1, x2, y2, out);
    }
}

// Self moved to a place for the length of a query: its position, box and the flag bits its box sets
// are put back exactly. The query's tests may run script code (a skeletal self's animation events): the
// other flags keep what that code set (an instance_destroy stays done).
class MovedSelf {
  public:
    MovedSelf(CInstance* self, float x, float y)
        : m_self(self), m_x(self->x), m_y(self->y), m_left(self->bbox_left), m_top(self->bbox_top),
          m_right(self->bbox_right), m_bottom(self->bbox_bottom), m_flags(self->flags) {
        self->x = x;
        self->y = y;
        self->ComputeBoundingBox(false);
    }
    ~MovedSelf() {
        m_self->x = m_x;
        m_self->y = m_y;
        m_self->bbox_left = m_left;
        m_self->bbox_top = m_top;
        m_self->bbox_right = m_right;
        m_self->bbox_bottom = m_bottom;
        m_self->flags = (m_self->flags & ~kBoxFlags) | (m_flags & kBoxFlags);
    }
    MovedSelf(const MovedSelf&) = delete;
    MovedSelf& operator=(const MovedSelf&) = delete;

  private:
    static constexpr uint32_t kBoxFlags = INSTANCE_BBOX_DIRTY | INSTANCE_PRECISE_BOX;

    CInstance* m_self;
    float m_x, m_y, m_left, m_top, m_right, m_bottom;
    uint32_t m_flags;
};

// The tree's entries that may overlap self's current box, into out.
void OverlapCandidates(CollisionHitList& out, const CInstance* self) {
    const float reach = Reach();
    TreeCandidates(out, std::min(self->bbox_left, self->bbox_right) - reach,
                          std::min(self->bbox_top, self->bbox_bottom) - reach,
                          std::max(self->bbox_left, self->bbox_right) + reach,
                          std::max(self->bbox_top, self->bbox_bottom) + reach);
}

CInstance* SelfOrReport(QXObjectBase* self) {
    CInstance* me = AsInstance(self);
    if (!me) Code_RaiseError("current self is not an instance");
    return me;
}

} // namespace

CollisionQueryMode Collision_PrepareTarget(int32_t target, CObject** object) {
    *object = nullptr;
    if (target >= 100000) return COLLISION_QUERY_WALK;
    if (target == -3) {
        if (CollisionTree_AllObjectsTracked) return COLLISION_QUERY_TREE;
        CollisionTree_AllObjectsTracked = true;
        for (int32_t i = 0; i < Object_Count(); ++i) {
            CObject* record = Object_Get(i);
            if (!record || (record->flags & (COBJECT_COLLISION_TRACKED | COBJECT_COLLISION_EVENTS))) continue;
            record->flags |= COBJECT_COLLISION_TRACKED;
            for (auto* node = record->ownInstances.head; node && node->value; node = node->next)
                FileInstance(node->value, true);
        }
        return COLLISION_QUERY_TREE;
    }
    CObject* record = target >= 0 ? Object_Get(target) : nullptr;
    *object = record;
    if (record && g_ManagedInstanceMode && (record->flags & COBJECT_MANAGED))
        return COLLISION_QUERY_WALK;
    if (!record || record->allInstances.count == 0) return COLLISION_QUERY_NONE;
    const CollisionRTree* tree = CollisionTree_Get();
    if (record->allInstances.count < (tree ? tree->Root()->level : 0)) return COLLISION_QUERY_WALK;
    if ((record->flags & (COBJECT_COLLISION_TRACKED | COBJECT_COLLISION_EVENTS)) ||
        CollisionTree_AllObjectsTracked)
        return COLLISION_QUERY_TREE;
    Object_MarkCollisionTracked(record);
    for (auto* node = record->allInstances.head; node && node->value; node = node->next)
        FileInstance(node->value, false);
    return COLLISION_QUERY_TREE;
}

CInstance* Command_CollisionPoint(QXObjectBase* self, float x, float y, int32_t target, bool precise,
                                  bool notMe, CollisionHitList* hits) {
    Hits found{hits};
    WalkQuery(
        self, target, notMe, [&](CInstance* instance) { return instance->CollisionPoint(x, y, precise); },
        found);
    return found.first;
}

CInstance* Command_CollisionEllipse(QXObjectBase* self, float x1, float y1, float x2, float y2,
                                    int32_t target, bool precise, bool notMe, CollisionHitList* hits) {
    Hits found{hits};
    WalkQuery(
        self, target, notMe,
        [&](CInstance* instance) { return instance->CollisionEllipse(x1, y1, x2, y2, precise); }, found);
    return found.first;
}

namespace {

// A shape query: the candidates the tree gives for the shape (asked only in tree mode), else the walk
// over the target's instances, each tested with test.
template <typename Test, typename Candidates>
CInstance* ShapeQuery(QXObjectBase* self, int32_t target, bool notMe, Test&& test, Candidates&& candidates,
                      CollisionHitList* hits) {
    Hits found{hits};
    CObject* object = nullptr;
    switch (Collision_PrepareTarget(target, &object)) {
    case COLLISION_QUERY_TREE: {
        CollisionTree_UpdateMoved();
        const CandidateList list;
        candidates(*list);
        VisitCandidates(*list, self, target, notMe, test, found);
        break;
    }
    case COLLISION_QUERY_WALK:
        WalkQuery(self, target, notMe, test, found);
        break;
    case COLLISION_QUERY_NONE:
        break;
    }
    return found.first;
}

} // namespace

CInstance* Command_CollisionRectangle(QXObjectBase* self, float x1, float y1, float x2, float y2,
                                      int32_t target, bool precise, bool notMe, CollisionHitList* hits) {
    return ShapeQuery(
        self, target, notMe,
        [&](CInstance* instance) { return instance->CollisionRectangle(x1, y1, x2, y2, precise); },
        [&](CollisionHitList& out) {
            const float reach = Reach();
            TreeCandidates(out, std::min(x1, x2) - reach, std::min(y1, y2) - reach, std::max(x1, x2),
                                  std::max(y1, y2));
        },
        hits);
}

CInstance* Command_CollisionLine(QXObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe, CollisionHitList* hits) {
    return ShapeQuery(
        self, target, notMe,
        [&](CInstance* instance) { return instance->CollisionLine(x1, y1, x2, y2, precise); },
        [&](CollisionHitList& out) {
            if (const CollisionRTree* tree = CollisionTree_Get()) {
                const bool forward = x1 <= x2;
                LineCandidates(tree->Root(), forward ? x1 : x2, forward ? y1 : y2, forward ? x2 : x1,
                               forward ? y2 : y1, out);
            }
        },
        hits);
}

CInstance* Command_InstancePlace(QXObjectBase* self, float x, float y, int32_t target,
                                 CollisionHitList* hits) {
    CInstance* me = SelfOrReport(self);
    if (!me || !Room_Current) return nullptr;
    Hits found{hits};
    auto test = [&](CInstance* instance) { return me->CollisionInstance(instance, true); };
    CObject* object = nullptr;
    switch (Collision_PrepareTarget(target, &object)) {
    case COLLISION_QUERY_TREE: {
        CollisionTree_UpdateMoved();
        me->RefreshBox();
        MovedSelf moved(me, x, y);
        const CandidateList list;
        OverlapCandidates(*list, me);
        VisitCandidates(*list, me, target, false, test, found);
        break;
    }
    case COLLISION_QUERY_WALK: {
        MovedSelf moved(me, x, y);
        WalkQuery(me, target, false, test, found);
        break;
    }
    case COLLISION_QUERY_NONE:
        break;
    }
    return hits && target >= 100000 ? nullptr : found.first;
}

bool Command_PlaceEmpty(QXObjectBase* self, float x, float y, int32_t target) {
    if (!Room_Current) return true;
    if (!SelfOrReport(self)) return true;
    return Command_InstancePlace(self, x, y, target, nullptr) == nullptr;
}

bool Command_PlaceFree(QXObjectBase* self, float x, float y) {
    if (g_ManagedInstanceMode) {
        CInstance* me = AsInstance(self);
        if (!me || !Room_Current) return true;
        MovedSelf moved(me, x, y);
        for (CInstance* instance = Room_Current->active.head; instance; instance = instance->roomNext)
            if ((instance->flags & INSTANCE_SOLID) && me->CollisionInstance(instance, true)) return false;
        return true;
    }
    CInstance* me = SelfOrReport(self);
    if (!me || !Room_Current) return true;
    CollisionTree_UpdateMoved();
    me->RefreshBox();
    MovedSelf moved(me, x, y);
    const CandidateList list;
    OverlapCandidates(*list, me);
    for (CInstance* instance : *list) {
        if (instance == me || !instance->IsLive() || !(instance->flags & INSTANCE_SOLID)) continue;
        if (me->CollisionInstance(instance, true)) return false;
    }
    return true;
}

bool Command_PositionMeeting(QXObjectBase* self, QXObjectBase* other, float x, float y, int32_t target) {
    if (target == -1 || target == -2) {
        const CInstance* who = AsInstance(target == -1 ? self : other);
        target = who ? who->id : -4;
    }
    CObject* object = nullptr;
    switch (Collision_PrepareTarget(target, &object)) {
    case COLLISION_QUERY_TREE: {
        CollisionTree_UpdateMoved();
        if (Collision_IntegerBounds()) {
            x = std::trunc(x);
            y = std::trunc(y);
        }
        Hits found{nullptr};
        const float reach = Reach();
        const CandidateList list;
        TreeCandidates(*list, x - reach, y - reach, x, y);
        VisitCandidates(
            *list, self, target, false, [&](CInstance* instance) { return instance->CollisionPoint(x, y, true); },
            found);
        return found.first != nullptr;
    }
    case COLLISION_QUERY_WALK:
        return Command_CollisionPoint(self, x, y, target, true, false, nullptr) != nullptr;
    case COLLISION_QUERY_NONE:
        break;
    }
    return false;
}

namespace {

// A rebuild refused before it replaced the tree leaves the old tree, so the old mask stays with it.
void RebuildWithMask(uint32_t mask) {
    const uint32_t previous = CollisionTree_ExclusionMask;
    const CollisionRTree* tree = CollisionTree_Get();
    CollisionTree_ExclusionMask = mask;
    try {
        CollisionTree_Rebuild(true);
    } catch (...) {
        if (CollisionTree_Get() == tree) CollisionTree_ExclusionMask = previous;
        throw;
    }
}

} // namespace

void Run_ExcludeManagedInstances() {
    RebuildWithMask(CollisionTree_ExclusionMask | INSTANCE_MANAGED);
}

void Run_IncludeManagedInstances() {
    RebuildWithMask(CollisionTree_ExclusionMask & ~INSTANCE_MANAGED);
}
