// A data file that embeds an image named after a shape draws that shape from it.
#include "datawin/header_chunks.h"
#include "gfx/batch_capture.h"
#include "gfx/particle/particle_draw.h"
#include "gfx/particle/particle_shapes.h"
#include "gfx/particle/particle_world.h"
#include "gfx/texture/texture_world.h"
#include "runtime/state/loaded_game.h"

#include <algorithm>

namespace {

class ParticleOverrideTest : public TextureWorldTest {
  protected:
    void TearDown() override {
        Particle_Init();
        Particle_SetLayerLink({});
        g_LoadedGame = LoadedGame{}; // the test switched the newer layout on
        TextureWorldTest::TearDown();
        Particle_RegisterShapeNames(); // the embedded images are gone now: no overrides
    }
};

TEST_F(ParticleOverrideTest, AnEmbeddedShapeImageIsDrawnCentredOnItsOwnPixels) {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    const std::vector<uint32_t> entries =
        DataWin_WriteTexturePageEntries(w, {{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, 0}});
    DataWin_WriteEmbeddedImages(w, {{"big_pt_shape_disk", entries[0]}});
    TexturePageInfo page;
    page.data = Png(64, 64);
    DataWin_WriteTexturePages(w, {page});
    ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
    Particle_RegisterShapeNames();
    ASSERT_NE(ParticleShape_Override(1), nullptr);
    EXPECT_EQ(ParticleShape_Override(0), nullptr);

    g_LoadedGame.newerLayout = true;
    Particle_SetLayerLink(fake_particle_layers::IdOnlyLink());
    const int32_t t = ParticleType_Create();
    ParticleType_SetShape(t, 1);
    const int32_t s = ParticleSystem_CreateWithLayer(-1, true);
    ParticleSystem_CreateParticles(s, 100.5f, 50, t, 1);
    BatchCapture capture;
    ParticleSystem_Draw(s, 0xFFFFFF, 1);
    const std::vector<CapturedBatch> batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].count, 6);
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (int i = 0; i < 6; ++i) {
        left = std::min(left, batches[0].Textured(i).x);
        right = std::max(right, batches[0].Textured(i).x);
        top = std::min(top, batches[0].Textured(i).y);
        bottom = std::max(bottom, batches[0].Textured(i).y);
    }
    EXPECT_FLOAT_EQ(left, 68.5f); // not truncated, unlike the built-in shapes
    EXPECT_FLOAT_EQ(right, 132.5f);
    EXPECT_FLOAT_EQ(top, 18);
    EXPECT_FLOAT_EQ(bottom, 82);

    // Freeing the particles (shut-down, relaunch) forgets the overrides with the images they name.
    Particle_FreeAll();
    EXPECT_EQ(ParticleShape_Override(1), nullptr);
}

} // namespace
