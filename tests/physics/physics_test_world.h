// A small physics world for tests: objects loaded from an OBJT chunk (instance tests' world), the
// physics hooks installed, and a world of scale 0.1 (ten pixels to the metre) for the current room.
#pragma once

#include "instance/instance_world.h"
#include "instance/instances/instance_physics.h"
#include "physics/physics_check.h"
#include "physics/physics_fixture.h"
#include "physics/physics_hooks.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "support/script_error.h"

#include <string>
#include <vector>

class PhysicsWorldTest : public InstanceWorld {
  protected:
    void SetUp() override {
        InstanceWorld::SetUp();
        Physics_Install();
    }

    void TearDown() override {
        delete m_room->world;
        m_room->world = nullptr;
        Physics_SetStepObserver(nullptr);
        CPhysicsFixture::DeleteAll();
        InstanceWorld::TearDown();
        Instance_SetPhysicsHooks({});
    }

    // The current room's world, without gravity unless asked.
    CPhysicsWorld* MakeWorld(float scale = 0.1f, int32_t updateSpeed = 60, float gravityY = 0.0f) {
        m_room->world = new CPhysicsWorld(scale, updateSpeed);
        m_room->world->SetGravity(0.0f, gravityY);
        return m_room->world;
    }
    CPhysicsWorld* World() const { return m_room->world; }

    // Objects that all use physics (so the collision pairs are built) without a sprite (so none gets a
    // body of its own); `partners[i]` lists the objects that object i has a Collision event with,
    // each event running code 1.
    bool LoadPhysicsObjects(const std::vector<std::vector<int32_t>>& partners,
                            const std::vector<int32_t>& parents = {}) {
        std::vector<ObjectInfo> objects;
        for (size_t i = 0; i < partners.size(); ++i) {
            ObjectInfo info = world::Object(("o" + std::to_string(i)).c_str(),
                                            i < parents.size() ? parents[i] : -1);
            info.physics = true;
            for (int32_t partner : partners[i])
                info.events.push_back(world::Event(EVENT_COLLISION, partner, 1));
            objects.push_back(info);
        }
        return LoadObjects(objects);
    }

    // A bound fixture definition on a new instance of object at (x, y) pixels: a box of half sizes
    // (w, h) pixels, or a circle of radius w when h is 0.
    CInstance* Body(int32_t object, float x, float y, float w, float h, float density, bool sensor = false) {
        CInstance* instance = Create(object, x, y);
        CPhysicsFixture* fixture = CPhysicsFixture::Create();
        const float s = World()->scale;
        if (h == 0.0f)
            fixture->SetCircleShape(w * s);
        else
            fixture->SetBoxShape(w * s, h * s);
        fixture->density = density;
        fixture->sensor = sensor;
        EXPECT_EQ(Physics_BindFixture(World(), fixture, instance, 0, 0, false), 0);
        CPhysicsFixture::Delete(fixture->id);
        return instance;
    }

    static b2Body* BodyOf(const CInstance* instance) {
        const CPhysicsObject* object = Physics_ObjectOf(instance);
        return object != nullptr ? object->body : nullptr;
    }
};
