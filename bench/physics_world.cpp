// The physics world of a room under load: 2,000 boxes of 1 m dropped in a grid onto a static floor
// between two walls, stepped for 600 frames at 60 steps a second (gravity 10 m/s², 10 iterations).
// The engine runs the room's world: instances with bound fixtures, the contact filter of collision
// categories, contacts recorded every sub-step, the write-back to the instances and a Collision
// event (an empty compiled function) each way for every touching pair, every frame.
//
// Peer in the same program: Box2D stepping the same scene by itself, bodies and fixtures made in the
// same order with the same settings, doing what a game on the bare library does for the same
// results: a contact listener that keeps each solved contact's two bodies and world manifold during
// the step, one call each way per kept contact after it, and every body's position and angle read
// into its sprite in pixels and degrees. A third run steps the bare library alone, for reference.
// All end with the same body positions (compared exactly and printed); the figure that matters is
// the engine's time over the peer's.
#include "base/data/data_image.h"
#include "datawin/image.h"
#include "datawin/object_chunk.h"
#include "datawin/writer.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "instance/instances/object_load.h"
#include "instance/instances/room_instances.h"
#include "physics/physics_fixture.h"
#include "physics/physics_hooks.h"
#include "physics/physics_world.h"
#include "runtime/gc/gc.h"
#include "runtime/state/loaded_game.h"
#include "script/code/code.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr int kBoxes = 2000;
constexpr int kColumns = 50;
constexpr int kFrames = 600;
constexpr float kScale = 0.1f; // metres per pixel
constexpr float kHalf = 0.5f;  // metres

int64_t g_Events = 0;

void CountEvent(CInstance*, CInstance*) {
    ++g_Events;
}

const GameFunctionEntry kCode[2] = {{"none", {&CountEvent}, nullptr}, {"collision", {&CountEvent}, nullptr}};

// The box positions in metres, in creation order.
std::vector<b2Vec2> BoxPositions() {
    std::vector<b2Vec2> positions;
    for (int i = 0; i < kBoxes; ++i)
        positions.emplace_back(-37.5f + 1.5f * static_cast<float>(i % kColumns),
                               -2.0f - 1.2f * static_cast<float>(i / kColumns));
    return positions;
}

struct Static {
    b2Vec2 centre;
    float halfWidth, halfHeight;
};
const Static kStatics[] = {{{0, 0.5f}, 40, 0.5f}, {{-40.5f, -30}, 0.5f, 30}, {{40.5f, -30}, 0.5f, 30}};

// A position in metres as the engine's world places a body: through the instance's pixels.
b2Vec2 ThroughPixels(const b2Vec2& metres) {
    const float x = metres.x / kScale, y = metres.y / kScale;
    return b2Vec2(x * kScale, y * kScale);
}

std::vector<b2Vec2>& EndPositions(int which) {
    static std::vector<b2Vec2> ends[3];
    return ends[which];
}

void KeepEnds(const b2World& world, int which) {
    std::vector<b2Vec2>& ends = EndPositions(which);
    ends.clear();
    for (const b2Body* b = world.GetBodyList(); b != nullptr; b = b->GetNext())
        ends.push_back(b->GetPosition());
}

// Objects: 0 the boxes (a Collision event with themselves and the walls), 1 the walls.
void LoadObjects(std::vector<uint8_t>& bytes) {
    std::vector<ObjectInfo> objects(2);
    objects[0].name = "o_box";
    objects[0].physics = true; // (no sprite: the bodies come from the bound fixtures)
    objects[0].events = {{4, 0, 1}, {4, 1, 1}};
    objects[1].name = "o_wall";
    objects[1].physics = true;
    objects[1].events = {{4, 0, 1}};
    CDataWinWriter writer;
    DataWin_WriteObjects(writer, objects, 17);
    bytes = writer.Finish();
}

void EngineWorld(benchmark::State& state) {
    g_GCEnabled = false;
    g_GameHasCode = true;
    g_CompiledCodeTable = kCode;
    g_CompiledCodeCount = 2;
    g_LoadedGame.bytecodeVersion = 17;
    std::vector<uint8_t> bytes;
    LoadObjects(bytes);
    std::unique_ptr<CDataImage> image = DataWin_ToImage(bytes);
    uint32_t at = 8; // past the container header, to the objects chunk
    while (at + 8 <= image->Size() && std::memcmp(image->Bytes() + at, "OBJT", 4) != 0)
        at += 8 + image->U32At(at + 4);
    CDataReader body = image->Range(at + 8, at + 8 + image->U32At(at + 4));
    Object_Load(body);
    (void)ObjectLists_Build();
    Physics_Install();
    for (auto _ : state) {
        state.PauseTiming();
        auto room = std::make_unique<CRoomInstances>();
        Room_Current = room.get();
        room->world = new CPhysicsWorld(kScale, 60);
        room->world->SetGravity(0, 10);
        CPhysicsFixture* box = CPhysicsFixture::Create();
        box->SetBoxShape(kHalf, kHalf);
        box->density = 1;
        for (const Static& wall : kStatics) {
            CPhysicsFixture* fixture = CPhysicsFixture::Create();
            fixture->SetBoxShape(wall.halfWidth, wall.halfHeight);
            Physics_BindFixture(room->world, fixture, room->CreateInstance(wall.centre.x / kScale, wall.centre.y / kScale, 1),
                                0, 0, false);
        }
        for (const b2Vec2& p : BoxPositions())
            Physics_BindFixture(room->world, box, room->CreateInstance(p.x / kScale, p.y / kScale, 0), 0, 0, false);
        g_Events = 0;
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
            room->world->Update(60, false, room.get());
        state.PauseTiming();
        KeepEnds(*room->world->World(), 0);
        state.counters["events"] = static_cast<double>(g_Events);
        delete room->world;
        room->world = nullptr;
        Room_Current = nullptr;
        room.reset();
        CPhysicsFixture::DeleteAll();
        state.ResumeTiming();
    }
}

// The peer's sprite of a body: where a game on the bare library draws it.
struct PeerSprite {
    float x = 0, y = 0, angle = 0;
};

int64_t g_PeerEvents = 0;

void PeerCollision(PeerSprite*, PeerSprite*) {
    ++g_PeerEvents;
}

// Keeps each contact the library solved during a step, with its world manifold (the contact points a
// collision handler reads), for the calls made after the step.
class PeerListener : public b2ContactListener {
  public:
    struct Touch {
        PeerSprite* a;
        PeerSprite* b;
        b2WorldManifold manifold;
    };
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override {
        Touch& touch = touches.emplace_back();
        touch.a = reinterpret_cast<PeerSprite*>(contact->GetFixtureA()->GetBody()->GetUserData().pointer);
        touch.b = reinterpret_cast<PeerSprite*>(contact->GetFixtureB()->GetBody()->GetUserData().pointer);
        contact->GetWorldManifold(&touch.manifold);
    }
    std::vector<Touch> touches;
};

// The same scene made directly in the library; each body's user data is its sprite.
std::unique_ptr<b2World> PeerScene(std::vector<PeerSprite>& sprites) {
    auto world = std::make_unique<b2World>(b2Vec2(0, 10));
    sprites.assign(std::size(kStatics) + kBoxes, PeerSprite{});
    size_t next = 0;
    for (const Static& wall : kStatics) {
        b2BodyDef def;
        def.position = ThroughPixels(wall.centre);
        def.userData.pointer = reinterpret_cast<uintptr_t>(&sprites[next++]);
        b2Body* body = world->CreateBody(&def);
        b2PolygonShape shape;
        shape.SetAsBox(wall.halfWidth, wall.halfHeight);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.friction = 0.2f;
        body->CreateFixture(&fixture);
    }
    b2PolygonShape shape;
    shape.SetAsBox(kHalf, kHalf);
    for (const b2Vec2& p : BoxPositions()) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = ThroughPixels(p);
        def.userData.pointer = reinterpret_cast<uintptr_t>(&sprites[next++]);
        b2Body* body = world->CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.density = 1;
        fixture.friction = 0.2f;
        body->CreateFixture(&fixture);
    }
    return world;
}

void RawBox2D(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<PeerSprite> sprites;
        std::unique_ptr<b2World> world = PeerScene(sprites);
        PeerListener listener;
        world->SetContactListener(&listener);
        g_PeerEvents = 0;
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame) {
            world->Step(1.0f / 60, 10, 10);
            for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext()) {
                auto* sprite = reinterpret_cast<PeerSprite*>(body->GetUserData().pointer);
                sprite->x = body->GetPosition().x / kScale;
                sprite->y = body->GetPosition().y / kScale;
                sprite->angle = -body->GetAngle() * 180.0f / b2_pi;
            }
            for (const PeerListener::Touch& touch : listener.touches) {
                PeerCollision(touch.a, touch.b);
                PeerCollision(touch.b, touch.a);
            }
            listener.touches.clear();
        }
        state.PauseTiming();
        KeepEnds(*world, 1);
        state.counters["events"] = static_cast<double>(g_PeerEvents);
        world.reset();
        state.ResumeTiming();
    }
}

void RawBox2DStepOnly(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<PeerSprite> sprites;
        std::unique_ptr<b2World> world = PeerScene(sprites);
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
            world->Step(1.0f / 60, 10, 10);
        state.PauseTiming();
        KeepEnds(*world, 2);
        world.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(EngineWorld)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RawBox2D)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(RawBox2DStepOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::vector<b2Vec2>& engine = EndPositions(0);
    bool same = true;
    for (int peer = 1; peer <= 2; ++peer) {
        const std::vector<b2Vec2>& other = EndPositions(peer);
        bool match = engine.size() == other.size();
        for (size_t i = 0; match && i < engine.size(); ++i)
            match = engine[i].x == other[i].x && engine[i].y == other[i].y;
        std::printf("end positions of %zu bodies against %s: %s\n", engine.size(),
                    peer == 1 ? "RawBox2D" : "RawBox2DStepOnly", match ? "identical" : "DIFFERENT");
        same = same && match;
    }
    return same ? 0 : 1;
}
