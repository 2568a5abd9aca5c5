// A game data test with the texture readers set on the chunk walk (as the runner sets them) and the
// texture state (table, pages, groups, embedded images, entry handles, load manager) emptied around each
// test, and helpers that write texture fixtures.
#pragma once

#include "support/game_data_fixture.h"

#include "datawin/list_chunks.h"
#include "datawin/png_image.h"
#include "datawin/texture_chunks.h"
#include "datawin/texture_page_image.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_chunks.h"
#include "gfx/texture/texture_groups.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/texture/texture_page_entry.h"

#include <vector>

class TextureWorldTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        ResetTextures();
        GameData_SetChunkReader(
            "TXTR", [](CDataReader& body) { Texture_LoadPagesChunk(body, g_GameData.texturePageEntries); });
        GameData_SetChunkReader("EMBI", [](CDataReader& body) { Texture_LoadEmbeddedImages(body); });
        GameData_SetChunkReader("TGIN", [](CDataReader& body) { TextureGroup_LoadChunk(body); });
    }
    void TearDown() override {
        ResetTextures();
        for (const char* tag : {"TXTR", "EMBI", "TGIN"})
            GameData_SetChunkReader(tag, nullptr);
        GameDataTest::TearDown();
    }

    static void ResetTextures() {
        TextureLoadManager& manager = g_TextureLoadManager;
        manager.Clear();
        manager.automatic = true;
        manager.asynchronousByDefault = true;
        manager.defaultSprite = -1;
        manager.pool = nullptr;
        manager.link = TextureLoadLink{};
        GR_Texture_FreeAll();
        Texture_FreePages();
        TextureGroup_Free();
        Texture_FreeEmbeddedImages();
        TexturePageEntry_ClearRegistry();
    }

    // Four-byte pixels of a width x height image whose pixel (x, y) is (x, y, 7, 255).
    static std::vector<uint8_t> Pixels(int width, int height) {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), 7, 255});
        return pixels;
    }
    static std::vector<uint8_t> Png(int width, int height) {
        return DataWin_EncodePngRgba(width, height, Pixels(width, height).data());
    }
    static std::vector<uint8_t> Qoi(int width, int height) {
        return DataWin_EncodeQoiPage(width, height, Pixels(width, height).data());
    }

    // The texture-page entry at offset of the loaded image.
    static TexturePageEntry* EntryAt(uint32_t offset) {
        return reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(g_GameData.image->Bytes()) + offset);
    }
};
