// A particle fixture: empty tables, a seeded generator, the newer data format and a layer link that
// only hands out element ids (the rooms' side is tested with the rooms).
#pragma once

#include "base/numbers/random.h"
#include "gfx/particle/legacy_effects.h"
#include "gfx/particle/particle_assets.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_type.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/code_error.h"
#include "support/fake_particle_layers.h"

#include <gtest/gtest.h>

class ParticleWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        m_newer = g_LoadedGame.newerLayout;
        g_LoadedGame.newerLayout = true;
        Particle_SetLayerLink(fake_particle_layers::IdOnlyLink());
        Particle_Init();
        Random_SetSeed(1234);
    }
    void TearDown() override {
        Particle_Init();
        Particle_SetLayerLink({});
        Effect_SetLink({});
        Effect_SetMeasuredRate(nullptr);
        g_LoadedGame.newerLayout = m_newer;
        g_CodeErrorsMuted = false;
        g_CodeErrorSeen = false;
    }

    // A new system with one emitter, for tests that stream or burst.
    static int32_t SystemWithEmitter(int32_t* emitter) {
        const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
        *emitter = ParticleEmitter_Create(s);
        return s;
    }

    static const Particle& At(int32_t s, int32_t e, int32_t i) { return ParticleEmitter_Get(s, e)->particles[i]; }

  private:
    bool m_newer = false;
};
