// The fonts family of the integrity check: a run-time font with glyphs in its cache reports nothing; each
// rule of its glyph table and its cache broken on it is reported.
#include "base/integrity/integrity_check.h"
#include "gfx/gfx_device.h"
#include "sprite/font/font_freetype.h"
#include "sprite/font/font_world.h"
#include "sprite/sprite_integrity.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Builds a run-time font on a deliberately small texture page, fills its glyph cache until slots
// are reused, and asks the integrity check for faults. The fixture registers the sprite families
// and turns the faults of the "fonts" family into one text, where an empty text means a whole
// font. The test then breaks one link, count or pointer at a time, looks for the matching fault
// and mends it before going on.
class FontIntegrity : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        FontWorld_Reset();
        Font_InitFreeType();
        Sprite_AddIntegrityFamilies();
        g_FontTexturePageSize = 64;
    }
    void TearDown() override {
        // The page size is a global that outlives the fixture, so it is put back for the tests
        // that follow.
        g_FontTexturePageSize = 1024;
        FontWorld_Reset();
        GfxDeviceTest::TearDown();
    }

    // Gives one line per fault, the id followed by the rule, so that a failed comparison prints
    // what was found.
    static std::string Rules() {
        std::string text;
        for (const IntegrityFault& fault : Integrity_Check("fonts"))
            text += "#" + std::to_string(fault.id) + ": " + fault.rule + "\n";
        return text;
    }
};

TEST_F(FontIntegrity, AWholeFontReportsNothingAndEachBrokenRuleIsReported) {
    EXPECT_EQ(Rules(), "") << "an empty table";
    CFontKV* font = Font_Get(Font_Add("DejaVuSans", 12, false, false, 32, 127));
    ASSERT_NE(font, nullptr);
    // More letters than the small cache holds: slots are taken again, their old glyphs leave it.
    for (const char* c = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; *c != '\0'; ++c)
        font->FindGlyph(*c);
    EXPECT_EQ(Rules(), "");
    // At least two slots are needed, since the cases below use the one after the head.
    ASSERT_GT(font->cache.slotCount, 1);
    GlyphCacheSlot* second = font->cache.head->next;
    FontGlyph* placed = font->cache.head->glyph;
    ASSERT_NE(placed, nullptr);
    int32_t placedIndex = 0;
    // Finds the glyph's position in the table, which is also its index in slotTable. The search
    // has no end test and relies on the head slot's glyph being in the table.
    while (font->glyphs[placedIndex] != placed)
        ++placedIndex;
    // Kept aside because two cases overwrite these fields, and the mending needs the old values.
    FontGlyph** glyphs = font->glyphs;
    const int32_t texture = font->texture;

    struct Case {
        const char* what;
        std::function<void()> breakRule, mend;
        const char* reported;
    };
    // Each mend undoes its own break exactly, as the cases share one font. Swapping the same two
    // glyphs again, for example, restores their order.
    const Case cases[] = {
        {"glyphs counted without their table", [&] { font->glyphs = nullptr; }, [&] { font->glyphs = glyphs; },
         "glyphs without a glyph table"},
        {"glyphs out of code order", [&] { std::swap(glyphs[1], glyphs[2]); }, [&] { std::swap(glyphs[1], glyphs[2]); },
         "comes after code"},
        {"a texture that is not in the table", [&] { font->texture = 4000; }, [&] { font->texture = texture; },
         "font's texture 4000 is not in the texture table"},
        {"the cache counting a slot more than it links", [&] { ++font->cache.slotCount; },
         [&] { --font->cache.slotCount; }, "glyph cache counts"},
        {"a slot that does not link back", [&] { second->previous = nullptr; },
         [&] { second->previous = font->cache.head; }, "does not link back to the slot before it"},
        {"a slot's glyph placed elsewhere", [&] { ++placed->x; }, [&] { --placed->x; }, "glyph cache slot 0 at"},
        {"a placed glyph whose slot table entry is empty", [&] { font->slotTable[placedIndex] = nullptr; },
         [&] { font->slotTable[placedIndex] = font->cache.head; }, "is placed in the cache but its slot is not linked"},
        {"a placed glyph whose slot holds another", [&] { font->slotTable[placedIndex] = second; },
         [&] { font->slotTable[placedIndex] = font->cache.head; }, "in a slot that holds another glyph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakRule();
        const std::string rules = Rules();
        // The text is searched, not compared whole, because one break may upset several rules at
        // once and the lines carry ids.
        EXPECT_NE(rules.find(c.reported), std::string::npos) << rules;
        c.mend();
        // An empty report proves the font whole again, so a fault in the next case comes from that
        // case alone.
        EXPECT_EQ(Rules(), "");
    }
}

} // namespace
