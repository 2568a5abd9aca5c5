// The collision and position built-ins: single answers (an instance reference or -4) and list forms,
// which append references to a ds_list (ordered by distance from the query's ordering point when
// asked) and answer how many they appended.
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_tables.h"
#include "instance/builtins/builtin_entries.h"
#include "instance/builtins/builtin_support.h"
#include "instance/collision/collision_queries.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_ref.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/values/rvalue.h"

#include <algorithm>

namespace {

// Appends the hits to the list, nearest to (ox, oy) first when ordered (ties in any order), and
// answers their count.
void FillList(RValue* result, CDS_List* list, CollisionHitList& hits, bool ordered, float ox, float oy) {
    if (ordered) {
        auto distance = [&](const CInstance* instance) {
            const double dx = static_cast<double>(instance->x) - ox,
                         dy = static_cast<double>(instance->y) - oy;
            return dx * dx + dy * dy;
        };
        std::stable_sort(hits.begin(), hits.end(),
                         [&](const CInstance* a, const CInstance* b) { return distance(a) < distance(b); });
    }
    for (const CInstance* instance : hits) {
        RValue reference{};
        Instance_SetRef(&reference, instance->id);
        list->Add(&reference);
    }
    RValue_ReplaceWithReal(result, static_cast<double>(hits.size()));
}

// Whether the list of that id exists (else the id error is raised). Under DsMutex, which extension
// threads hold while they grow the list table or change a list.
bool ListExists(int32_t id) {
    DsMutexLock lock;
    return DS_GetList(id) != nullptr;
}

// The list arguments of a list form: the ds_list id at listAt and whether argument listAt + 1 is given
// and true. Every form reads its arguments first to last, these last, before anything is queried.
struct ListArgs {
    int32_t id;
    bool ordered;
};

ListArgs ReadListArgs(int32_t argc, RValue* args, int32_t listAt) {
    const int32_t id = Arg_GetInt32(args, listAt);
    const bool ordered = argc > listAt + 1 && Arg_GetBool(args, listAt + 1);
    return {id, ordered};
}

// A list form: the ds_list (nothing further when there is none), the query, then the list filled,
// ordered when asked. The query's collision tests may run script code (a skeleton's animation events),
// which may destroy the list: the list is found again by its id afterwards, under DsMutex, which is
// not held while the query runs.
template <typename Query> void ListForm(RValue* result, ListArgs listArgs, float ox, float oy, Query&& query) {
    if (!ListExists(listArgs.id)) return;
    CollisionHitList hits;
    query(&hits);
    DsMutexLock lock;
    if (CDS_List* list = DS_GetList(listArgs.id)) FillList(result, list, hits, listArgs.ordered, ox, oy);
}

// The arguments of the rectangle-shaped queries: x1, y1, x2, y2, object, precise, not me.
struct BoxQuery {
    float x1, y1, x2, y2;
    int32_t target;
    bool precise, notMe;
};

BoxQuery RectangleQuery(RValue* args) {
    return {Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
            Arg_GetInt32(args, 4), Arg_GetBool(args, 5),  Arg_GetBool(args, 6)};
}

// The arguments of the circle query: x, y, radius, object, precise, not me, as its square; the centre
// in cx, cy when asked.
BoxQuery CircleQuery(RValue* args, float* cx = nullptr, float* cy = nullptr) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), r = Arg_GetFloat(args, 2);
    if (cx != nullptr) *cx = x;
    if (cy != nullptr) *cy = y;
    return {x - r, y - r, x + r, y + r, Arg_GetInt32(args, 3), Arg_GetBool(args, 4), Arg_GetBool(args, 5)};
}

} // namespace

void F_CollisionPoint(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t target = Arg_GetInt32(args, 2);
    const bool precise = Arg_GetBool(args, 3), notMe = Arg_GetBool(args, 4);
    Builtin_AnswerInstance(result, Command_CollisionPoint(self, x, y, target, precise, notMe, nullptr));
}

void F_CollisionPointList(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t target = Arg_GetInt32(args, 2);
    const bool precise = Arg_GetBool(args, 3), notMe = Arg_GetBool(args, 4);
    ListForm(result, ReadListArgs(argc, args, 5), x, y,
             [&](CollisionHitList* hits) { Command_CollisionPoint(self, x, y, target, precise, notMe, hits); });
}

void F_CollisionRectangle(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const BoxQuery q = RectangleQuery(args);
    Builtin_AnswerInstance(result, Command_CollisionRectangle(self, q.x1, q.y1, q.x2, q.y2, q.target,
                                                              q.precise, q.notMe, nullptr));
}

void F_CollisionRectangleList(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    const BoxQuery q = RectangleQuery(args);
    ListForm(result, ReadListArgs(argc, args, 7), (q.x1 + q.x2) / 2, (q.y1 + q.y2) / 2, [&](CollisionHitList* hits) {
        Command_CollisionRectangle(self, q.x1, q.y1, q.x2, q.y2, q.target, q.precise, q.notMe, hits);
    });
}

void F_CollisionCircle(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const BoxQuery q = CircleQuery(args);
    Builtin_AnswerInstance(result, Command_CollisionEllipse(self, q.x1, q.y1, q.x2, q.y2, q.target, q.precise,
                                                            q.notMe, nullptr));
}

void F_CollisionCircleList(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    float x, y;
    const BoxQuery q = CircleQuery(args, &x, &y);
    ListForm(result, ReadListArgs(argc, args, 6), x, y, [&](CollisionHitList* hits) {
        Command_CollisionEllipse(self, q.x1, q.y1, q.x2, q.y2, q.target, q.precise, q.notMe, hits);
    });
}

void F_CollisionEllipse(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const BoxQuery q = RectangleQuery(args);
    Builtin_AnswerInstance(result, Command_CollisionEllipse(self, q.x1, q.y1, q.x2, q.y2, q.target, q.precise,
                                                            q.notMe, nullptr));
}

void F_CollisionEllipseList(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    const BoxQuery q = RectangleQuery(args);
    ListForm(result, ReadListArgs(argc, args, 7), (q.x1 + q.x2) / 2, (q.y1 + q.y2) / 2, [&](CollisionHitList* hits) {
        Command_CollisionEllipse(self, q.x1, q.y1, q.x2, q.y2, q.target, q.precise, q.notMe, hits);
    });
}

void F_CollisionLine(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const BoxQuery q = RectangleQuery(args);
    Builtin_AnswerInstance(
        result, Command_CollisionLine(self, q.x1, q.y1, q.x2, q.y2, q.target, q.precise, q.notMe, nullptr));
}

void F_CollisionLineList(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    const BoxQuery q = RectangleQuery(args);
    ListForm(result, ReadListArgs(argc, args, 7), q.x1, q.y1, [&](CollisionHitList* hits) {
        Command_CollisionLine(self, q.x1, q.y1, q.x2, q.y2, q.target, q.precise, q.notMe, hits);
    });
}

void F_InstancePosition(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t target = Arg_GetInt32(args, 2);
    Builtin_AnswerInstance(result, Command_CollisionPoint(self, x, y, target, true, false, nullptr));
}

// Registered with four arguments: the ordered flag is read only when a fifth is given.
void F_InstancePositionList(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t target = Arg_GetInt32(args, 2);
    ListForm(result, ReadListArgs(argc, args, 3), x, y,
             [&](CollisionHitList* hits) { Command_CollisionPoint(self, x, y, target, true, false, hits); });
}

void F_InstancePlace(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t target = Arg_GetInt32(args, 2);
    Builtin_AnswerInstance(result, Command_InstancePlace(self, x, y, target, nullptr));
}

void F_InstancePlaceList(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t target = Arg_GetInt32(args, 2);
    ListForm(result, ReadListArgs(argc, args, 3), x, y,
             [&](CollisionHitList* hits) { Command_InstancePlace(self, x, y, target, hits); });
}

void F_PositionEmpty(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const bool met = Command_CollisionPoint(self, x, y, -3, true, false, nullptr);
    RValue_ReplaceWithReal(result, met ? 0 : 1);
}

void F_PositionMeeting(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t target = Arg_GetInt32(args, 2);
    RValue_ReplaceWithBool(result, Command_PositionMeeting(self, other, x, y, target));
}
