#include "physics/physics_world.h"

#include "base/console/console.h"
#include "base/time/game_clock.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/room_instances.h"
#include "physics/physics_check.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_prefetch.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/state/loaded_game.h"

#include <algorithm>
#include <cmath>

namespace {

PhysicsStepObserver g_StepObserver = nullptr;
constexpr int32_t kEndOfPath = 8;
constexpr int32_t kDispatchAhead = 6;

// Whether the instance's object has (or inherits) a Collision event with the other object: the
// dispatch would run nothing otherwise, so a pair without events costs no dispatch.
bool HasCollisionEvent(const CInstance* instance, int32_t otherObject) {
    // The instance's object record is the dispatch's unless its object index was set apart from it.
    const CObject* object = instance->object;
    if (object == nullptr || object->index != instance->object_index)
        object = Object_Get(instance->object_index);
    return object != nullptr && object->events.Has(EVENT_COLLISION, otherObject);
}

CInstance* InstanceOf(const b2Body* body) {
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

// Visits every body of the world's list in order with its instance (null for a body without one),
// fetching ahead: the user data of the body three on, the instance of the body two on (the fields
// prefetch names) and the physics object of the next one. visit may destroy the body it is given and
// nothing else.
template <typename Prefetch, typename Visit>
void ForEachBody(b2World* world, Prefetch prefetch, Visit&& visit) {
    b2Body* body = world->GetBodyList();
    b2Body* next = body != nullptr ? body->GetNext() : nullptr;
    b2Body* after = next != nullptr ? next->GetNext() : nullptr;
    while (body != nullptr) {
        if (after != nullptr) {
            if (b2Body* far = after->GetNext()) __builtin_prefetch(&far->GetUserData());
            prefetch(InstanceOf(after));
        }
        if (next != nullptr)
            if (const CInstance* instance = InstanceOf(next)) __builtin_prefetch(instance->physicsObject);
        visit(body, InstanceOf(body));
        body = next;
        next = after;
        after = after != nullptr ? after->GetNext() : nullptr;
    }
}

} // namespace

CPhysicsWorld::CPhysicsWorld(float scale_, int32_t updateSpeed_)
    : updateSpeed(updateSpeed_), scale(scale_), m_world(std::make_unique<b2World>(b2Vec2(0.0f, 10.0f))),
      m_listener(std::make_unique<CRunnerContactListener>(&contacts)),
      m_filter(std::make_unique<PhysicsContactFilter>()),
      m_renderer(std::make_unique<CPhysicsDebugRender>(this)) {
    m_world->SetContactListener(m_listener.get());
    m_world->SetContactFilter(m_filter.get());
    m_renderer->SetFlags(0);
    m_world->SetDebugDraw(m_renderer.get());
}

CPhysicsWorld::~CPhysicsWorld() {
    particleGroups.clear();
    m_world->SetContactListener(nullptr);
    for (b2Body* body = m_world->GetBodyList(); body != nullptr;) {
        b2Body* next = body->GetNext();
        if (CInstance* instance = InstanceOf(body)) Physics_DestroyObject(instance);
        body = next;
    }
    PhysicsJoint::ForgetWorld(this);
    m_world.reset();
}

void CPhysicsWorld::SetGravity(float x, float y) {
    if (!Physics_CheckFinite(b2Vec2(x, y), L"gravity.IsValid()")) return;
    m_world->SetGravity(b2Vec2(x, y));
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody) body->SetAwake(true);
}

void CPhysicsWorld::Update(int32_t roomSpeed, bool pathsActive, CRoomInstances* room) {
    if (roomSpeed <= 0) return;
    if (pathsActive && room != nullptr) FollowPaths(room);
    if (paused) return;
    SweepAndRemember();
    if (updateSpeed > 0) {
        // ceil(d) steps of h, the last one d's fraction of h; the count is whole so that a ratio past
        // float's integer range still ends, and bounded so that a frame always ends soon.
        const float d = static_cast<float>(updateSpeed) / static_cast<float>(roomSpeed);
        const float h = 1.0f / static_cast<float>(updateSpeed);
        const auto steps = static_cast<int32_t>(
            std::min(std::ceil(static_cast<double>(d)), static_cast<double>(kPhysicsMaxStepsPerFrame)));
        const int32_t solverIterations = std::min(iterations, kPhysicsMaxIterations);
        for (int32_t i = 0; i < steps; ++i) {
            const float left = d - static_cast<float>(i);
            const float step = left > 1.0f ? h : left * h;
            if (g_StepObserver != nullptr) g_StepObserver(step);
            m_world->Step(step, solverIterations, solverIterations);
            particles.Step(step, m_world.get());
        }
    } else {
        // Every library step ends by clearing the forces (the world's automatic clearing is never
        // turned off), so only a frame without steps clears them here.
        m_world->ClearForces();
    }
    WriteBack();
    ReportContacts();
}

void CPhysicsWorld::FollowPaths(CRoomInstances* room) {
    // As in the motion phase without a world: an instance made by an End of Path event has its event
    // from the next step on, so that an event that makes a follower at its path's end cannot keep the
    // walk going.
    const int64_t stamp = g_DispatchStamp++;
    for (CInstance* instance = room->active.head; instance != nullptr; instance = instance->roomNext) {
        if (instance->pathState == nullptr || !instance->IsLive()) continue;
        const bool ended = instance->FollowPath();
        if (ended && instance->createStamp <= stamp) Event_Perform(instance, instance, EVENT_OTHER, kEndOfPath);
        CPhysicsObject* object = Physics_ObjectOf(instance);
        if (object != nullptr && object->body->GetType() != b2_dynamicBody)
            object->SetPosition(instance->x * scale, instance->y * scale);
    }
}

void CPhysicsWorld::SweepAndRemember() {
    const auto prefetch = [](const CInstance* instance) { Physics_PrefetchForSweep(instance); };
    ForEachBody(m_world.get(), prefetch, [](b2Body* body, CInstance* instance) {
        if (instance == nullptr) return;
        if (instance->flags & INSTANCE_DEAD) {
            Physics_DestroyObject(instance);
        } else if (CPhysicsObject* object = Physics_ObjectOf(instance)) {
            object->previousX = body->GetPosition().x;
            object->previousY = body->GetPosition().y;
        }
    });
}

void CPhysicsWorld::WriteBack() {
    const float pixels = 1.0f / scale;
    const auto prefetch = [](const CInstance* instance) { Physics_PrefetchForWriteBack(instance); };
    ForEachBody(m_world.get(), prefetch, [pixels](b2Body* body, CInstance* instance) {
        CPhysicsObject* object = Physics_ObjectOf(instance);
        if (object == nullptr) return;
        const float a = body->GetAngle();
        float ox = object->offsetX, oy = object->offsetY;
        if (ox != 0.0f || oy != 0.0f) {
            const float c = std::cos(a), s = std::sin(a);
            const float rx = ox * c - oy * s;
            oy = oy * c + ox * s;
            ox = rx;
        }
        const float x = body->GetPosition().x * pixels + ox;
        const float y = body->GetPosition().y * pixels + oy;
        const float angle = -a * 180.0f / kPhysicsPi;
        // A body whose numbers ran off to infinity or NaN (or past float in pixels) leaves its instance
        // where it last was: an instance's place and angle are always finite numbers.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle)) return;
        // A resting or static body whose instance already shows it leaves the instance as it is:
        // marking it moved would only reorder the collision queues for the same box.
        if (x == instance->x && y == instance->y && angle == instance->image_angle) return;
        instance->x = x;
        instance->y = y;
        // A new angle marks the box dirty and the instance moved through the setter already.
        if (angle != instance->image_angle) {
            instance->SetImageAngle(angle);
            return;
        }
        instance->flags |= INSTANCE_BBOX_DIRTY;
        instance->MarkMoved();
    });
}

void CPhysicsWorld::ReportContacts() {
    while (PhysicsContactRecord* record = contacts.PopContact()) {
        // The stack pops from the top down: fetch the instances of the record a few pops on.
        if (contacts.Count() >= kDispatchAhead) {
            const PhysicsContactRecord& ahead = contacts.At(contacts.Count() - kDispatchAhead);
            Physics_PrefetchForDispatch(ahead.instanceA);
            Physics_PrefetchForDispatch(ahead.instanceB);
        }
        if (record->fixtureA == nullptr || record->fixtureB == nullptr) continue;
        CInstance* a = record->instanceA;
        CInstance* b = record->instanceB;
        if (a == nullptr || b == nullptr || (a->flags & INSTANCE_GONE) || (b->flags & INSTANCE_GONE))
            continue;
        currentContact = record;
        // Object indices are read at each call: the first event may change either instance's object.
        if (HasCollisionEvent(a, b->object_index)) Event_Perform(a, b, EVENT_COLLISION, b->object_index);
        // The first event may have destroyed the second instance: then it has no event.
        if (!(b->flags & INSTANCE_GONE) && HasCollisionEvent(b, a->object_index))
            Event_Perform(b, a, EVENT_COLLISION, a->object_index);
        currentContact = nullptr;
    }
}

const PhysicsContactRecord* CPhysicsWorld::ContactFor(const CInstance* instance) const {
    const PhysicsContactRecord* record = currentContact;
    if (record == nullptr || record->fixtureA == nullptr || record->fixtureB == nullptr) return nullptr;
    if (record->instanceA != instance && record->instanceB != instance) return nullptr;
    return record;
}

int32_t CPhysicsWorld::GetContactPointCount(const CInstance* instance) const {
    const PhysicsContactRecord* record = ContactFor(instance);
    return record != nullptr ? contacts.PointCount(*record) : 0;
}

bool CPhysicsWorld::GetContactPoint(const CInstance* instance, int32_t index, float* x, float* y) const {
    const PhysicsContactRecord* record = ContactFor(instance);
    int32_t point = 0;
    const PhysicsContactManifold* m =
        record != nullptr ? contacts.ManifoldOfPoint(*record, index, &point) : nullptr;
    if (m == nullptr) return false;
    *x = m->world.points[point].x * (1.0f / scale);
    *y = m->world.points[point].y * (1.0f / scale);
    return true;
}

bool CPhysicsWorld::GetContactNormal(const CInstance* instance, int32_t index, float* x, float* y) const {
    const PhysicsContactRecord* record = ContactFor(instance);
    int32_t point = 0;
    const PhysicsContactManifold* m =
        record != nullptr ? contacts.ManifoldOfPoint(*record, index, &point) : nullptr;
    if (m == nullptr) return false;
    *x = m->world.normal.x;
    *y = m->world.normal.y;
    return true;
}

void CPhysicsWorld::ClearContactReferences(const b2Fixture* fixture) {
    contacts.ClearReferences(fixture);
    if (currentContact != nullptr) {
        if (currentContact->fixtureA == fixture) currentContact->fixtureA = nullptr;
        if (currentContact->fixtureB == fixture) currentContact->fixtureB = nullptr;
    }
}

void CPhysicsWorld::DrawDebug(uint32_t flags) {
    m_renderer->SetFlags(PhysicsDebug_DrawerFlags(flags));
    m_world->DebugDraw();
    m_renderer->SetFlags(0);
}

void CPhysicsWorld::RefreshFilters(bool refilter) {
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = InstanceOf(body);
        CPhysicsObject* object = instance != nullptr ? Physics_ObjectOf(instance) : nullptr;
        if (object == nullptr || object->categorySlot < 0) continue;
        const PhysicsCategorySlot& slot = categories[object->categorySlot];
        const uintptr_t packed = PhysicsFilter_Pack(slot.category, slot.mask);
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
            if (fixture->GetUserData().pointer == packed) continue;
            fixture->GetUserData().pointer = packed;
            if (refilter) fixture->Refilter();
        }
    }
}

int32_t CPhysicsWorld::FreeParticleGroupSlot() {
    for (size_t i = 0; i < particleGroups.size(); ++i)
        if (particleGroups[i] == nullptr) return static_cast<int32_t>(i);
    const size_t length = particleGroups.size();
    particleGroups.resize((length * 3 + 3) / 2, nullptr);
    return static_cast<int32_t>(length);
}

CParticleGroup* CPhysicsWorld::ParticleGroup(int32_t id) const {
    return id >= 0 && static_cast<size_t>(id) < particleGroups.size() ? particleGroups[id] : nullptr;
}

CPhysicsWorld* Physics_CurrentWorld() {
    return Room_Current != nullptr ? Room_Current->world : nullptr;
}

CPhysicsWorld* Physics_CreateRoomWorld(float scale, int32_t roomSpeed, float gravityX, float gravityY) {
    if (!std::isfinite(scale) || scale <= 0.0f) {
        DebugConsole().Output("Room physics scale %g is not a number above 0: the room has no physics world\n",
                              static_cast<double>(scale));
        return nullptr;
    }
    const int32_t updateSpeed =
        g_LoadedGame.newerLayout ? static_cast<int32_t>(g_LoadedGame.gameSpeed) : roomSpeed;
    auto* world = new CPhysicsWorld(scale, updateSpeed);
    world->SetGravity(gravityX, gravityY);
    return world;
}

int32_t Physics_FrameRate(int32_t roomSpeed) {
    return g_LoadedGame.newerLayout ? Double_ToInt32(GameClock_GetFps()) : roomSpeed;
}

void Physics_SetStepObserver(PhysicsStepObserver observer) {
    g_StepObserver = observer;
}
