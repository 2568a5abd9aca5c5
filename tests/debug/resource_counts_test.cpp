// The debugger's resource counts of the particle tables.
#include "debug/resource_counts.h"

#include "gfx/particle/particle_world.h"
#include "runtime/semantics/js_object.h"

namespace {

using ResourceCountsTest = ParticleWorld;

// Makes two particle systems, one emitter and one type, has their counts written into a new script
// object and reads them back by field name. The exact numbers rely on the tables being empty at
// the start.
TEST_F(ResourceCountsTest, CountParticleSystemsEmittersAndTypes) {
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    EXPECT_GE(ParticleSystem_CreateWithLayer(-1, true), 0);
    ParticleEmitter_Create(s);
    ParticleType_Create();
    RValue fields{};
    JS_NewObject(&fields);
    Debug_ResourceCounts(fields.obj, false);
    EXPECT_EQ(fields.obj->FindVariable("partSystemCount")->val, 2);
    // The highest index, not a count: the two systems have indices 0 and 1.
    EXPECT_EQ(fields.obj->FindVariable("partSystemMaxIndex")->val, 1);
    EXPECT_EQ(fields.obj->FindVariable("partEmitterCount")->val, 1);
    EXPECT_EQ(fields.obj->FindVariable("partTypeCount")->val, 1);
    RValue_Free(&fields);
}

} // namespace
