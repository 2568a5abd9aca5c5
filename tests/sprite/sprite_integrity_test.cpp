// The sprites family of the integrity check: a table of run-time sprites reports nothing; each rule of
// the table and of a record broken on it is reported.
#include "base/integrity/integrity_check.h"
#include "gfx/texture/texture_page_entry.h"
#include "sprite/sprite_integrity.h"
#include "sprite/sprite_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Builds a small table of run-time sprites, runs the "sprites" family of the integrity check over
// it, and then damages one sprite a field at a time to see that the matching fault text appears.
// SetUp registers the family after the base fixture's own setup, so every check in the test has
// rules to run. The faults are flattened to one string, which the test compares with an empty one
// for a whole table and searches for a fragment after a break. Each damaged field is put back
// before the next case, and the one break that is not undone comes last.
class SpriteIntegrity : public SpriteWorldTest {
  protected:
    void SetUp() override {
        SpriteWorldTest::SetUp();
        Sprite_AddIntegrityFamilies();
    }

    // One line per fault, such as "#1: bitmap count 3 with no array", so an empty string means
    // that no fault was reported.
    static std::string Rules() {
        std::string text;
        for (const IntegrityFault& fault : Integrity_Check("sprites"))
            text += "#" + std::to_string(fault.id) + ": " + fault.rule + "\n";
        return text;
    }
};

TEST_F(SpriteIntegrity, AWholeTableReportsNothingAndEachBrokenRuleIsReported) {
    EXPECT_EQ(Rules(), "") << "an empty table";
    RuntimeSprite(4, 4, {0xFF0000FF, 0xFF00FF00});
    // The second sprite is the one damaged: slot 0 is already taken, so writing index 0 into this
    // record is a real mismatch. Its three frames give the counts of 3 in the expected texts.
    const int32_t index = RuntimeSprite(8, 2, {0xFFFFFFFF, 0x80FFFFFF, 0xFF000000});
    EXPECT_EQ(Rules(), "");
    CSprite* sprite = Sprite_Get(index);
    // Asking for a precise mask gives the sprite run-time masks, which the two mask cases need.
    EXPECT_TRUE(sprite->CollisionMask(true, SPRITE_BBOX_AUTOMATIC, BitmapRect{}, SPRITE_MASK_PRECISE, 0));
    EXPECT_EQ(Rules(), "");
    ASSERT_GT(sprite->runtimeMaskCount, 0);
    ASSERT_GT(sprite->textureCount, 0);
    ASSERT_TRUE(sprite->ownsEntries);
    // What the cases below change, put back after each.
    struct Kept {
        int32_t index;
        const char* name;
        CBitmap32** bitmaps;
        int32_t textureCount, texture, localEntryCount, maskSize;
        uint8_t ownsEntries, ownsMasks;
        int16_t entryTexture;
    };
    // The values are matched to the members by position, so both lists must stay in the same
    // order. Pointers are saved without what they point to.
    const Kept kept{sprite->index,           sprite->name,     sprite->bitmaps,
                    sprite->textureCount,    sprite->textures[1], sprite->localEntryCount,
                    sprite->runtimeMasks[1].size, sprite->ownsEntries, sprite->ownsMasks,
                    sprite->frames[2]->texture};
    const auto restore = [&] {
        sprite->index = kept.index;
        sprite->name = kept.name;
        sprite->bitmaps = kept.bitmaps;
        sprite->textureCount = kept.textureCount;
        sprite->textures[1] = kept.texture;
        sprite->localEntryCount = kept.localEntryCount;
        sprite->runtimeMasks[1].size = kept.maskSize;
        sprite->ownsEntries = kept.ownsEntries;
        sprite->ownsMasks = kept.ownsMasks;
        sprite->frames[2]->texture = kept.entryTexture;
    };

    struct Case {
        const char* what;
        std::function<void()> breakRule;
        const char* reported;
    };
    // Each expected text is a fragment, without the sprite's id. The mask size follows from the
    // frame: 8 pixels at one bit each fill 1 byte a row, and 2 rows need 2 bytes, so a size of 1
    // is too small.
    const Case cases[] = {
        {"a record of another index", [&] { sprite->index = 0; }, "slot's sprite has the index 0"},
        {"a record not naming its slot's text", [&] { sprite->name = "spr_elsewhere"; },
         "slot's sprite does not name the slot's text"},
        {"bitmaps counted without their list", [&] { sprite->bitmaps = nullptr; }, "bitmap count 3 with no array"},
        {"a negative texture count", [&] { sprite->textureCount = -1; }, "texture count -1 is negative"},
        {"a texture id past the texture table", [&] { sprite->textures[1] = 4000; },
         "frame 1's texture 4000 is not in the texture table"},
        {"entries of its own miscounted", [&] { sprite->localEntryCount = 2; }, "2 entries of its own in a frames list of 3"},
        {"entries counted in a list it does not own", [&] { sprite->ownsEntries = 0; },
         "3 entries of its own counted with a frames list it does not own"},
        {"an entry drawing from another texture", [&] { sprite->frames[2]->texture = 77; },
         "entry 2 draws from texture 77"},
        {"a mask smaller than the frame", [&] { sprite->runtimeMasks[1].size = 1; },
         "mask 1 holds 1 bytes, a 8 x 2 frame needs 2"},
        {"masks counted that it does not own", [&] { sprite->ownsMasks = 0; }, "masks counted that it does not own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakRule();
        const std::string rules = Rules();
        // A failed EXPECT does not leave the loop, so the restore below runs either way.
        EXPECT_NE(rules.find(c.reported), std::string::npos) << rules;
        restore();
        // A clean result here shows that the restore was complete and that the next case starts
        // from a whole table.
        EXPECT_EQ(Rules(), "");
    }
    // Last, as nothing outside the table puts it back: a name the hash lost.
    Sprite_RemoveName(Sprite_GetName(index));
    EXPECT_NE(Rules().find("is not in the name hash"), std::string::npos) << Rules();
}

} // namespace
