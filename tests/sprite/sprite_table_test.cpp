// The sprite table: slots that are never reused, names found by their text, files that are missing or
// not images, strips cut into frames, and the nine-slice setting kept alive through its sprite.
#include "sprite/sprite_world.h"

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_control.h"
#include "base/numbers/hash_murmur3.h"
#include "datawin/png_image.h"
#include "gfx/device/device_texture.h"
#include "gfx/draw/draw_state.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/variable_access.h"
#include "sprite/bitmap.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite_circle_frame.h"
#include "support/console_capture.h"
#include "support/converting_struct.h"
#include "support/gc_test_world.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"
#include "support/root_set_edge.h"
#include "support/save_area_world.h"
#include "support/script_error.h"

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Files added as sprites live in a temporary game folder.
class SpriteTableTest : public SpriteWorldTest, public SaveArea {
  protected:
    void SetUp() override {
        SpriteWorldTest::SetUp();
        SetUpSaveArea();
    }
    void TearDown() override {
        TearDownSaveArea();
        SpriteWorldTest::TearDown();
    }
};

TEST_F(SpriteTableTest, DeletedSlotsStayEmptyAndNewSpritesGoAtTheEnd) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Sprite_AddEmpty(), i);
    EXPECT_TRUE(Sprite_Delete(3));
    EXPECT_FALSE(Sprite_Delete(3));
    EXPECT_FALSE(Sprite_Exists(3));
    EXPECT_EQ(Sprite_Get(3), nullptr);
    EXPECT_STREQ(Sprite_GetName(3), "<undefined>");
    EXPECT_EQ(Sprite_FindByName("__newsprite3"), -1);
    EXPECT_EQ(Sprite_CountLoaded(), 4);
    EXPECT_EQ(Sprite_AddEmpty(), 5);
    EXPECT_STREQ(Sprite_GetName(5), "__newsprite5");
    EXPECT_EQ(Sprite_FindByName("__newsprite5"), 5);
    EXPECT_STREQ(Sprite_GetName(-1), "<undefined>");
    EXPECT_STREQ(Sprite_GetName(6), "<undefined>");
    EXPECT_EQ(Sprite_FindByName("never_added"), -1);
}

// Deletes with the heap refusing every request: the list of deleted records must grow now and then, and
// a delete whose growth is refused leaves its sprite as it was, not emptied in its slot.
TEST_F(SpriteTableTest, ADeleteRefusedMemoryLeavesTheSpriteAsItWas) {
    constexpr int32_t kSprites = 300; // more than the deleted list holds room for
    for (int32_t i = 0; i < kSprites; ++i) {
        ASSERT_EQ(Sprite_AddEmpty(), i);
        Sprite_Get(i)->width = 5;
    }
    // What each delete left, looked at once the heap serves again.
    enum Outcome { kDeleted, kKept, kBroken };
    std::vector<Outcome> outcomes(kSprites, kBroken);
    MemoryManager_SetThreadHeapCountdown(0);
    for (int32_t i = 0; i < kSprites; ++i) {
        try {
            if (Sprite_Delete(i) && Sprite_Get(i) == nullptr) outcomes[static_cast<size_t>(i)] = kDeleted;
        } catch (const std::bad_alloc&) {
            const CSprite* kept = Sprite_Get(i);
            if (kept != nullptr && kept->width == 5) outcomes[static_cast<size_t>(i)] = kKept;
        }
    }
    MemoryManager_SetThreadHeapCountdown(-1);
    int32_t refused = 0;
    for (int32_t i = 0; i < kSprites; ++i) {
        EXPECT_NE(outcomes[static_cast<size_t>(i)], kBroken) << "sprite " << i;
        refused += outcomes[static_cast<size_t>(i)] == kKept ? 1 : 0;
    }
    EXPECT_GT(refused, 0);
    Sprite_ReleaseDeleted();
}

// Two names whose 31-bit hashes are equal: each finds its own sprite, and removing one keeps the other.
TEST_F(SpriteTableTest, NamesAreComparedByTextNotByHash) {
    const char* first = "spr_64232";
    const char* second = "spr_73307";
    ASSERT_EQ(Hash_Murmur3(first, std::strlen(first), 0) & 0x7FFFFFFF,
              Hash_Murmur3(second, std::strlen(second), 0) & 0x7FFFFFFF);
    ASSERT_TRUE(Sprite_SetCount(2));
    ASSERT_TRUE(Sprite_SetSlot(0, new CSprite(), first));
    ASSERT_TRUE(Sprite_SetSlot(1, new CSprite(), second));
    EXPECT_EQ(Sprite_FindByName(first), 0);
    EXPECT_EQ(Sprite_FindByName(second), 1);
    EXPECT_EQ(Sprite_FindByName("spr_64233"), -1);
    Sprite_RemoveName(first);
    EXPECT_EQ(Sprite_FindByName(first), -1);
    EXPECT_EQ(Sprite_FindByName(second), 1) << "the other name with the same hash stays";
}

TEST_F(SpriteTableTest, AddedFilesAreDecodedOrRefused) {
    const std::vector<uint8_t> strip = Strip(10, 4, {0xFF0000FF, 0xFF00FF00});
    const std::vector<uint8_t> png = DataWin_EncodePngRgba(20, 4, strip.data());
    Write(Game() / "two.png", std::string(png.begin(), png.end()));
    Write(Game() / "fake.gif", std::string("GIF79a\0\0\0\0\0\0", 12));

    EXPECT_GE(Sprite_AddEmpty(), 0);
    // Without a download hook no download starts: an address is refused as a missing file is.
    for (const char* missing : {"missing.png", "fake.gif", "http://127.0.0.1/a.png"}) {
        EXPECT_EQ(Sprite_Add(missing, 1, false, false, false, false, 0, 0, false), -1) << missing;
        EXPECT_EQ(Sprite_Count(), 1) << "the appended slot is taken back";
    }
    EXPECT_EQ(Sprite_Add(nullptr, 1, false, false, false, false, 0, 0, false), -1);
    EXPECT_EQ(DebugConsoleOutput(
                  [] { Sprite_Add("http://127.0.0.1/a.png", 1, false, false, false, false, 0, 0, false); }),
              "Failed to start the download in Sprite_Add http://127.0.0.1/a.png\n")
        << "nothing was decoded";

    const int32_t index = Sprite_Add("two.png", 2, false, false, false, false, 3, 1, false);
    ASSERT_EQ(index, 1);
    const CSprite* sprite = Sprite_Get(index);
    EXPECT_EQ(sprite->frameCount, 2);
    EXPECT_EQ(sprite->width, 10);
    EXPECT_EQ(sprite->xOrigin, 3);
    EXPECT_EQ(sprite->index, 1);
    EXPECT_STREQ(sprite->name, "__newsprite1");
    EXPECT_EQ(Sprite_FindByName("__newsprite1"), 1);
    EXPECT_EQ(sprite->preciseFlag, 0);
    ASSERT_EQ(sprite->bitmapCount, 2);
    EXPECT_EQ(sprite->bitmaps[1]->GetPixels()[0], 0xFF00FF00u);

    // Data that begins "GIF7" is none of the formats; "GIF8" with nothing decodable after it fails too.
    CSprite direct;
    for (const char* data : {"GIF79a......", "GIF89a......", "\x89PNG......."})
        EXPECT_FALSE(direct.LoadFromImageData(reinterpret_cast<const uint8_t*>(data), 12, 1, false, false,
                                              false, 0, 0, true))
            << data;
}

// A request record that cannot be allocated adds no sprite; a download that cannot get one starts none.
TEST_F(SpriteTableTest, RequestRecordsOutOfMemoryAddNothing) {
    int32_t index = 7;
    {
        ScopedHeapFailure failing;
        EXPECT_EQ(Sprite_AddEmptyWithInfo(&index, 1, 2, 3, 0), nullptr);
    }
    EXPECT_EQ(index, -1);
    EXPECT_EQ(Sprite_Count(), 0);

    SpriteAsyncRecord* record = Sprite_AddEmptyWithInfo(&index, 1, 2, 3, 4);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(record->index, 0);
    EXPECT_EQ(record->frameCount, 3);
    EXPECT_EQ(Sprite_FindByName("__newsprite0"), 0);
    Sprite_AsyncContextFree(record);

    // Refilling a slot from an address allocates nothing but the record.
    bool replaced = true;
    const std::string console = DebugConsoleOutput([&] {
        ScopedHeapFailure failing;
        replaced = Sprite_Replace(0, "http://127.0.0.1/a.png", 1, false, false, false, false, 0, 0);
    });
    EXPECT_FALSE(replaced);
    EXPECT_NE(console.find("Failed to start the download"), std::string::npos) << console;
}

// Memory refused at each request of a call that appends a slot: no slot is added and no block kept, the
// name included, until every request is served; then the call's own answer (adding a missing file takes
// its slot back). Raising, and muted (null) for the new slot alone: muted, the file's lookup goes on with
// its fallbacks. The table has a slot already (the first one grows its lists from none), and a file
// was looked for once (what the first look-up makes, it makes once).
TEST_F(SpriteTableTest, ACallRefusedMemoryWhileAppendingASlotLeavesTheTableAsItWas) {
    ASSERT_EQ(Sprite_AddEmpty(), 0);
    ASSERT_EQ(Sprite_Add("missing.png", 1, false, false, false, false, 0, 0, false), -1);
    const struct {
        const char* name;
        std::function<int32_t()> call;
        bool adds;
        bool muted;
    } rows[] = {
        {"empty", [] { return Sprite_AddEmpty(); }, true, true},
        {"missing file", [] { return Sprite_Add("missing.png", 1, false, false, false, false, 0, 0, false); }, false,
         false},
    };
    for (const auto& row : rows)
        for (const bool raising : {true, false}) {
            if (!raising && !row.muted) continue;
            MemoryManager_SetOutOfMemoryHandler(raising ? heapcountdown::RaiseOutOfMemory : nullptr);
            for (int64_t allowed = 0;; ++allowed) {
                ASSERT_LT(allowed, 256) << row.name;
                const int32_t count = Sprite_Count();
                const int64_t held = MemoryManager_ThreadBlocksHeld();
                const uint64_t start = MemoryManager_ThreadAllocationCount();
                int32_t index = -1;
                MemoryManager_SetThreadHeapCountdown(allowed);
                try {
                    index = row.call();
                } catch (const std::bad_alloc&) {
                } catch (const QXKVLException&) {
                }
                MemoryManager_SetThreadHeapCountdown(-1);
                if (MemoryManager_ThreadAllocationCount() - start <= static_cast<uint64_t>(allowed)) {
                    EXPECT_EQ(index, row.adds ? count : -1) << row.name;
                    if (row.adds) {
                        EXPECT_EQ(Sprite_FindByName(("__newsprite" + std::to_string(count)).c_str()), count);
                    }
                    break;
                }
                EXPECT_EQ(index, -1) << row.name << (raising ? " raising" : " muted") << " refused at request " << allowed;
                EXPECT_EQ(Sprite_Count(), count) << row.name << (raising ? " raising" : " muted") << " refused at request " << allowed;
                EXPECT_EQ(MemoryManager_ThreadBlocksHeld(), held) << row.name << (raising ? " raising" : " muted") << " refused at request " << allowed;
            }
        }
    MemoryManager_SetOutOfMemoryHandler(nullptr);
}

// Memory refused at each request of a merge, an added frame, a sprite made from a bitmap or a strip
// load: the sprite gets its whole new content, or keeps what it had.
TEST_F(SpriteTableTest, RefusedMemoryLeavesASpriteWholeOrAsItWas) {
    struct Look {
        int32_t frames, bitmaps, width, height;
        std::vector<uint32_t> firstPixels;
        bool operator==(const Look&) const = default;
    };
    const auto look = [](const CSprite& sprite) {
        Look seen{sprite.frameCount, sprite.bitmapCount, sprite.width, sprite.height, {}};
        for (int32_t i = 0; i < sprite.bitmapCount; ++i) {
            const CBitmap32* bitmap = sprite.bitmaps[i];
            seen.firstPixels.push_back(bitmap != nullptr && bitmap->IsValid() ? bitmap->GetPixels()[0] : 0);
        }
        return seen;
    };
    const std::vector<uint8_t> twoFrames = Strip(4, 4, {0xFF0000FF, 0xFF00FF00});
    const std::vector<uint8_t> blue = Strip(2, 2, {0xFFFF0000});
    CSprite source;
    ASSERT_TRUE(source.LoadFromFileData(blue.data(), 2, 2, 1, false, false, false, 0, 0, true));
    const std::unique_ptr<TBitmap> surface(BitmapLoader(blue.data(), 2, 2).GetFrame(0));
    const std::vector<uint8_t> strip = Strip(4, 4, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000});

    const struct {
        const char* name;
        std::function<void(CSprite&)> call;
    } rows[] = {
        {"merge", [&](CSprite& sprite) { sprite.Merge(&source); }},
        {"add", [&](CSprite& sprite) { sprite.AddFromSurface(surface.get(), false, false, true); }},
        {"create",
         [&](CSprite& sprite) { (void)sprite.CreateFromSurface(surface.get(), true, false, false, false, 0, 0, true); }},
        {"load",
         [&](CSprite& sprite) { (void)sprite.LoadFromFileData(strip.data(), 12, 4, 3, false, false, false, 0, 0, true); }},
    };
    for (const auto& row : rows) {
        std::unique_ptr<CSprite> sprite;
        const auto prepare = [&] {
            sprite = std::make_unique<CSprite>();
            ASSERT_TRUE(sprite->LoadFromFileData(twoFrames.data(), 8, 4, 2, false, false, false, 0, 0, true));
        };
        prepare();
        const Look before = look(*sprite);
        row.call(*sprite);
        const Look expected = look(*sprite);
        sprite.reset();
        heapcountdown::EachRefusalFrom(
            prepare, [&] { row.call(*sprite); },
            [&](const heapcountdown::Run& run) {
                const Look after = look(*sprite);
                const bool kept = run.refused && after == before;
                EXPECT_TRUE(after == expected || kept)
                    << row.name << " at request " << run.allowed << ": " << after.frames << " frames, "
                    << after.bitmaps << " bitmaps";
                sprite.reset();
            });
    }
}

// What a test sees of a sprite's content: frames, bitmaps (their first pixels), entries, textures made
// with their pixels, and masks.
struct SpriteLook {
    int32_t frames = 0, bitmaps = 0, width = 0, height = 0, entries = 0, textures = 0, masks = 0;
    std::vector<uint32_t> firstPixels;
    bool operator==(const SpriteLook&) const = default;

    static SpriteLook Of(const CSprite& sprite) {
        SpriteLook seen{sprite.frameCount, sprite.bitmapCount, sprite.width, sprite.height,
                        sprite.localEntryCount, 0, sprite.runtimeMaskCount, {}};
        // A texture counts with its pixels.
        for (int32_t i = 0; i < sprite.textureCount; ++i) {
            const CTexture* texture = GR_Texture_GetInfo(sprite.textures[i]);
            seen.textures += texture != nullptr && texture->texture != nullptr && texture->texture->pixels != nullptr;
        }
        for (int32_t i = 0; i < sprite.bitmapCount; ++i) {
            const CBitmap32* bitmap = sprite.bitmaps[i];
            seen.firstPixels.push_back(bitmap != nullptr && bitmap->IsValid() ? bitmap->GetPixels()[0] : 0);
        }
        return seen;
    }
};

// A precise run-time sprite of one frame (background removed, so it has masks); its index.
int32_t PreciseSprite(const std::vector<uint8_t>& pixels, int32_t w, int32_t h) {
    const int32_t index = Sprite_AddEmpty();
    EXPECT_TRUE(Sprite_Get(index)->LoadFromFileData(pixels.data(), w, h, 1, true, true, false, 0, 0, false));
    return index;
}

// The texture slots not in use.
int32_t FreeTextureSlots() {
    int32_t free = 0;
    for (int32_t id = 0; id < GR_Texture_Count(); ++id)
        free += GR_Texture_GetInfo(id) == nullptr ? 1 : 0;
    return free;
}

// What the first calls make once and keep (the lists of the tables and registries) made, then as many
// texture slots not in use left as a run makes sprites before its call: a refused call that takes a new
// slot then shows as a longer texture table and a block kept.
void WarmUp(const std::function<void()>& call, int32_t freeSlots) {
    call();
    Sprite_ReleaseDeleted();
    const std::vector<uint8_t> pixels = SpriteWorldTest::Strip(1, 1, {0xFF0000FF});
    while (FreeTextureSlots() > freeSlots)
        PreciseSprite(pixels, 1, 1);
    ASSERT_EQ(FreeTextureSlots(), freeSlots);
}

// A duplicate refused memory at each request in turn, raised or muted: a copy that is not whole is not
// listed (the answer -1, the table as it was), keeps no block and takes no texture slot; the copy answered
// is whole.
TEST_F(SpriteTableTest, ADuplicateRefusedMemoryListsAWholeCopyOrNone) {
    // Pixels past the small pools' sizes, so that the refusals reach them.
    const std::vector<uint8_t> frame = Strip(32, 32, {0xFF0000FF});
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        SpriteWorld_Reset();
        const int32_t source = PreciseSprite(frame, 32, 32);
        const SpriteLook whole = SpriteLook::Of(*Sprite_Get(source));
        ASSERT_EQ(whole.masks, 1);
        ASSERT_EQ(whole.textures, 1);
        WarmUp([&] { Sprite_Delete(Sprite_Duplicate(source)); }, 0);
        int32_t count = 0, textures = 0, copy = -1;
        int64_t held = 0;
        heapcountdown::EachRefusalFrom(
            [&] {
                count = Sprite_Count();
                textures = GR_Texture_Count();
                held = MemoryManager_ThreadBlocksHeld();
                copy = -1;
            },
            [&] { copy = Sprite_Duplicate(source); },
            [&](const heapcountdown::Run& run) -> int64_t {
                if (copy >= 0) {
                    EXPECT_EQ(SpriteLook::Of(*Sprite_Get(copy)), whole) << "at request " << run.allowed;
                    return MemoryManager_ThreadBlocksHeld() - held;
                }
                EXPECT_TRUE(run.refused);
                EXPECT_EQ(Sprite_Count(), count) << "at request " << run.allowed;
                EXPECT_EQ(GR_Texture_Count(), textures) << "at request " << run.allowed;
                return 0;
            },
            answer);
    }
}

// An assign refused memory at each request in turn, raised or muted: the destination is the whole copy
// or stays as it was, with no block kept and no texture slot taken; a refusal is reported.
TEST_F(SpriteTableTest, AnAssignRefusedMemoryLeavesTheDestinationAsItWasOrAWholeCopy) {
    const std::vector<uint8_t> red = Strip(32, 32, {0xFF0000FF});
    const std::vector<uint8_t> green = Strip(24, 16, {0xFF00FF00});
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        SpriteWorld_Reset();
        const int32_t source = PreciseSprite(red, 32, 32);
        const SpriteLook copied = SpriteLook::Of(*Sprite_Get(source));
        int32_t destination = PreciseSprite(green, 24, 16);
        const SpriteLook before = SpriteLook::Of(*Sprite_Get(destination));
        Sprite_RemoveLast(destination);
        WarmUp([&] { Sprite_Delete(Sprite_Duplicate(source)); }, 1);
        int32_t textures = 0;
        int64_t held = 0;
        bool assigned = false;
        heapcountdown::EachRefusalFrom(
            [&] {
                held = MemoryManager_ThreadBlocksHeld();
                destination = PreciseSprite(green, 24, 16);
                textures = GR_Texture_Count();
                assigned = false;
            },
            [&] { assigned = Sprite_Assign(destination, source); },
            [&](const heapcountdown::Run& run) -> int64_t {
                EXPECT_EQ(SpriteLook::Of(*Sprite_Get(destination)), assigned ? copied : before)
                    << "at request " << run.allowed;
                if (!assigned) {
                    EXPECT_TRUE(run.refused);
                    EXPECT_EQ(GR_Texture_Count(), textures) << "at request " << run.allowed;
                }
                Sprite_RemoveLast(destination);
                return assigned ? MemoryManager_ThreadBlocksHeld() - held : 0;
            },
            answer);
    }
}

// New frames made from a bitmap (the placeholder circle among them), an added frame, a merged sprite's
// frames, alpha taken from another sprite and a strip loaded over the frames, each refused memory at each
// request in turn, raised or muted: the sprite takes the whole new content or stays as it was, with no block
// kept and no texture slot taken; the circle answers -1 when refused.
TEST_F(SpriteTableTest, AFrameFromABitmapRefusedMemoryLeavesTheSpriteAsItWasOrWhole) {
    const std::vector<uint8_t> green = Strip(24, 16, {0xFF00FF00});
    const std::vector<uint8_t> blue = Strip(20, 20, {0xFFFF0000});
    const std::vector<uint8_t> red = Strip(8, 8, {0xFF0000FF});
    const std::unique_ptr<TBitmap> surface(BitmapLoader(blue.data(), 20, 20).GetFrame(0));
    std::unique_ptr<CSprite> alphaSource;
    const struct {
        const char* name;
        std::function<bool(int32_t)> call;
    } rows[] = {
        {"from a surface",
         [&](int32_t index) {
             return Sprite_Get(index)->CreateFromSurface(surface.get(), true, true, false, false, 0, 0, false);
         }},
        {"circle", [](int32_t index) { return Sprite_AddCircleFrame(index) == index; }},
        // Added when the count grew, the alpha taken when the first pixel's changed: a change made only
        // in part then shows as neither the sprite before nor the whole one.
        {"added frame",
         [&](int32_t index) {
             Sprite_Get(index)->AddFromSurface(surface.get(), true, false, false);
             return Sprite_Get(index)->frameCount == 2;
         }},
        {"merge",
         [&](int32_t index) {
             Sprite_Get(index)->Merge(alphaSource.get());
             return Sprite_Get(index)->frameCount == 2;
         }},
        {"alpha",
         [&](int32_t index) {
             Sprite_Get(index)->SetAlphaFromSprite(alphaSource.get());
             return Sprite_Get(index)->bitmaps[0]->GetPixels()[0] != 0xFF00FF00u;
         }},
        {"strip over the frames",
         [&](int32_t index) {
             return Sprite_Get(index)->LoadFromFileData(blue.data(), 20, 20, 2, true, true, false, 0, 0, false);
         }},
    };
    for (const auto& row : rows)
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
            alphaSource.reset();
            SpriteWorld_Reset();
            alphaSource = std::make_unique<CSprite>();
            ASSERT_TRUE(alphaSource->LoadFromFileData(red.data(), 8, 8, 1, false, false, false, 0, 0, true));
            int32_t index = PreciseSprite(green, 24, 16);
            const SpriteLook before = SpriteLook::Of(*Sprite_Get(index));
            ASSERT_TRUE(row.call(index)) << row.name;
            const SpriteLook whole = SpriteLook::Of(*Sprite_Get(index));
            ASSERT_GE(whole.masks, 1) << row.name;
            Sprite_RemoveLast(index);
            WarmUp([] {}, 1);
            int32_t textures = 0;
            int64_t held = 0;
            bool made = false;
            heapcountdown::EachRefusalFrom(
                [&] {
                    held = MemoryManager_ThreadBlocksHeld();
                    index = PreciseSprite(green, 24, 16);
                    textures = GR_Texture_Count();
                    made = false;
                },
                [&] { made = row.call(index); },
                [&](const heapcountdown::Run& run) -> int64_t {
                    EXPECT_EQ(SpriteLook::Of(*Sprite_Get(index)), made ? whole : before)
                        << row.name << " at request " << run.allowed;
                    if (!made) {
                        EXPECT_TRUE(run.refused);
                        EXPECT_EQ(GR_Texture_Count(), textures) << row.name << " at request " << run.allowed;
                    }
                    Sprite_RemoveLast(index);
                    return made ? MemoryManager_ThreadBlocksHeld() - held : 0;
                },
                answer);
        }
}

// The last slot is taken back with its name; any other slot is not.
TEST_F(SpriteTableTest, OnlyTheLastSlotIsTakenBack) {
    const int32_t first = Sprite_AddEmpty(), last = Sprite_AddEmpty();
    EXPECT_FALSE(Sprite_RemoveLast(first));
    EXPECT_TRUE(Sprite_RemoveLast(last));
    EXPECT_EQ(Sprite_Count(), last);
    EXPECT_EQ(Sprite_FindByName(("__newsprite" + std::to_string(last)).c_str()), -1);
    EXPECT_EQ(Sprite_FindByName(("__newsprite" + std::to_string(first)).c_str()), first);
    EXPECT_EQ(Sprite_AddEmpty(), last);
}

TEST_F(SpriteTableTest, StripsDropTheColumnsLeftOver) {
    CSprite sprite;
    const std::vector<uint8_t> pixels = Strip(100, 20, {0xFF0000FF});
    ASSERT_TRUE(sprite.LoadFromFileData(pixels.data(), 100, 20, 3, false, false, false, 0, 0, true));
    EXPECT_EQ(sprite.frameCount, 3);
    EXPECT_EQ(sprite.width, 33);
    EXPECT_EQ(sprite.height, 20);
    ASSERT_EQ(sprite.localEntryCount, 3);
    EXPECT_EQ(sprite.frames[2]->boundingWidth, 33);
    EXPECT_EQ(sprite.cullRadius, 39) << "ceil(sqrt(33^2 + 20^2))";

    // A count beyond the width is held to it: every frame keeps a column.
    ASSERT_TRUE(sprite.LoadFromFileData(pixels.data(), 100, 20, 1000000000, false, false, false, 0, 0, true));
    EXPECT_EQ(sprite.frameCount, 100);
    EXPECT_EQ(sprite.width, 1);
}

// Entries hold 16-bit sizes: a frame wider than that gets the largest, never a negative one, also when
// its entry is trimmed to its opaque pixels.
TEST_F(SpriteTableTest, FramesWiderThanAnEntryCanSayStopAtItsLargestSize) {
    for (const bool precise : {false, true}) {
        CSprite sprite;
        const std::vector<uint8_t> pixels = Strip(40000, 1, {0xFF0000FF});
        ASSERT_TRUE(sprite.LoadFromFileData(pixels.data(), 40000, 1, 1, precise, false, false, 0, 0, true));
        ASSERT_EQ(sprite.localEntryCount, 1);
        const TexturePageEntry& entry = *sprite.frames[0];
        EXPECT_EQ(entry.width, 32767) << precise;
        EXPECT_EQ(entry.targetWidth, 32767);
        EXPECT_EQ(entry.boundingWidth, 32767);
        EXPECT_EQ(entry.height, 1);
    }
}

// The shut-down release unloads the textures of the sprites made at run time before destroying them.
TEST_F(SpriteTableTest, FreeNamesUnloadsTheTexturesOfRuntimeSprites) {
    const int32_t texture = Sprite_Get(RuntimeSprite(8, 8, {0xFF0000FF}))->GetTextureId(0);
    ASSERT_NE(GR_Texture_GetInfo(texture), nullptr);
    Sprite_FreeNames();
    EXPECT_EQ(Sprite_Count(), 0);
    EXPECT_EQ(GR_Texture_GetInfo(texture), nullptr);
}

// The placeholder circle replaces whatever the sprite held with one precise 64 x 64 frame in the draw
// colour, its corners taken away; a slot without a sprite is left alone.
TEST_F(SpriteTableTest, CircleFrameReplacesTheContentInTheDrawColour) {
    const int32_t index = RuntimeSprite(8, 8, {0xFF0000FF, 0xFF00FF00});
    const uint32_t before = GR_Draw_GetColour();
    GR_Draw_SetColour(0x3366CC);
    EXPECT_EQ(Sprite_AddCircleFrame(index), index);
    GR_Draw_SetColour(before);
    const CSprite* sprite = Sprite_Get(index);
    EXPECT_EQ(sprite->frameCount, 1);
    EXPECT_EQ(sprite->width, 64);
    EXPECT_EQ(sprite->height, 64);
    EXPECT_EQ(sprite->xOrigin, 0);
    const uint32_t* pixels = sprite->bitmaps[0]->GetPixels();
    EXPECT_EQ(pixels[32 * 64 + 32], 0xFF3366CCu);
    EXPECT_EQ(pixels[0] >> 24, 0u);
    const uint8_t* mask = sprite->GetMaskData(0);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(sprite->MaskBitSet(32, 32, mask));
    EXPECT_FALSE(sprite->MaskBitSet(0, 0, mask));

    const int32_t count = Sprite_Count();
    EXPECT_EQ(Sprite_AddCircleFrame(count + 3), count + 3);
    EXPECT_EQ(Sprite_Count(), count);
}

// The farthest corner, rounded up; sizes and origins from a file that put it beyond the 32-bit range
// give the largest radius.
TEST(SpriteCullRadiusTest, FarthestCornerRoundedUp) {
    EXPECT_EQ(Sprite_CullRadius(0, 0, 32, 32), 46);
    EXPECT_EQ(Sprite_CullRadius(16, 16, 32, 32), 23);
    EXPECT_EQ(Sprite_CullRadius(0, 0, INT32_MAX, INT32_MAX), INT32_MAX);
    EXPECT_EQ(Sprite_CullRadius(INT32_MIN, INT32_MIN, INT32_MAX, 1), INT32_MAX);
}

class NineSliceLifetimeTest : public gctest::World {
  protected:
    void TearDown() override {
        Sprite_Free();
        gctest::World::TearDown();
    }
};

TEST_F(NineSliceLifetimeTest, AttachedSettingSurvivesCollectionsAndDetachedOneGoes) {
    CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
    auto* setting = new CNineSliceData();
    CWeakRef* watch = gctest::Watch(setting);
    sprite->SetNineSlice(setting);
    ASSERT_NE(sprite->proxy, nullptr);
    GC_FullCollect();
    GC_FullCollect();
    EXPECT_TRUE(gctest::Alive(watch)) << "kept by the sprite's proxy";
    EXPECT_EQ(sprite->nineSlice, setting);

    sprite->SetNineSlice(nullptr);
    EXPECT_EQ(sprite->proxy, nullptr);
    GC_FullCollect();
    EXPECT_FALSE(gctest::Alive(watch));
}

// A setting whose proxy the root set cannot keep is not attached: a sprite holds a setting only through a
// kept proxy, and the setting (kept by the global object here) is untouched by a refusal.
TEST_F(NineSliceLifetimeTest, ASettingWhoseProxyTheRootSetCannotKeepIsNotAttached) {
    CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
    auto* setting = new CNineSliceData();
    gctest::Store(global, 1, setting);
    const gctest::RootSetEdge edge;
    const bool finished = heapcountdown::EachSingleRefusal([&] { sprite->SetNineSlice(setting); },
                                                           [&](bool threw) {
                                                               if (threw) {
                                                                   EXPECT_EQ(sprite->proxy, nullptr);
                                                                   EXPECT_EQ(sprite->nineSlice, nullptr);
                                                                   return;
                                                               }
                                                               EXPECT_EQ(sprite->nineSlice, setting);
                                                               ASSERT_NE(sprite->proxy, nullptr);
                                                               EXPECT_NE(GC_GetRootContainer()->kept->Find(sprite->proxy),
                                                                         nullptr)
                                                                   << "attached, not kept";
                                                           });
    EXPECT_TRUE(finished);
    sprite->SetNineSlice(nullptr);
}

// A box inside the frame, slices of 2 on every side, stretched to 3 times: an edge inside a corner keeps
// its place, an edge in the far slices moves with the stretched centre (9 - (10 - 2) + 26 + 2).
TEST_F(NineSliceLifetimeTest, ScaledBoundingBoxFollowsTheSlices) {
    CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
    sprite->width = sprite->height = 10;
    sprite->bboxLeft = sprite->bboxTop = 1;
    sprite->bboxRight = sprite->bboxBottom = 8;
    auto* slices = new CNineSliceData();
    slices->left = slices->top = slices->right = slices->bottom = 2;
    slices->enabled = 1;
    sprite->SetNineSlice(slices);
    const BitmapRect box = sprite->GetScaledBoundingBox(3, 3);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 29);
    EXPECT_EQ(box.bottom, 29);
}

// The members of a nine-slice setting as scripts read and write them.
class NineSliceMembersTest : public gctest::World {
  protected:
    void SetUp() override {
        World::SetUp();
        Code_Variable_InitTables(0, 0);
        slices_ = new CNineSliceData();
        gctest::Store(global, 1, slices_);
    }
    void TearDown() override {
        Code_Variable_FreeTables();
        World::TearDown();
    }

    static RValue Number(double value) {
        RValue number{};
        number.val = value;
        number.kind = RVK_NUMBER;
        return number;
    }
    // The modes array written whole, as tilemode = [...] does.
    void WriteModes(std::initializer_list<double> modes) {
        RValue array{};
        array.arr = RefArray_New();
        array.arr->items = static_cast<RValue*>(
            MemoryManager_Alloc(sizeof(RValue) * modes.size(), __FILE__, __LINE__, true));
        array.arr->length = static_cast<int32_t>(modes.size());
        int32_t i = 0;
        for (double mode : modes)
            array.arr->items[i++] = Number(mode);
        array.kind = RVK_ARRAY;
        struct Release {
            RValue* value;
            ~Release() { RValue_Free(value); }
        } release{&array};
        Variable_SetValue(slices_, Member("tilemode"), ARRAY_INDEX_NONE, &array);
    }
    static int32_t Member(const char* name) { return Code_Variable_FindOrAdd(name); }
    double Read(const char* name, int32_t index = ARRAY_INDEX_NONE) {
        if (index == ARRAY_INDEX_NONE) return slices_->GetSlot(Member(name))->val;
        RValue out{};
        Variable_GetValue(slices_, Member(name), index, &out, false, false);
        return out.val;
    }

    CNineSliceData* slices_ = nullptr;
};

TEST_F(NineSliceMembersTest, WholeModeArraysAreCheckedAndIndexedModesAreNot) {
    std::string log = DebugConsoleOutput([&] { WriteModes({0, 1, 2, 3, 9}); });
    EXPECT_EQ(log, "Invalid mode (9) passed to tilemode property in nineslice, defaulting to stretch mode\n");
    EXPECT_EQ(std::vector<int32_t>(slices_->tileModes, slices_->tileModes + 5), (std::vector<int32_t>{0, 1, 2, 3, 0}));

    slices_->changed = 0;
    EXPECT_EQ(testvalues::ErrorOf([&] { WriteModes({1, 2}); }),
              "Array passed to tilemode property is too small - should have 5 elements");
    EXPECT_EQ(slices_->tileModes[0], 0) << "a short array changes nothing";
    EXPECT_EQ(slices_->changed, 0);

    RValue seven = Number(7);
    Variable_SetValue(slices_, Member("tilemode"), 2, &seven);
    EXPECT_EQ(slices_->tileModes[2], 7) << "no range check through an index";
    EXPECT_EQ(slices_->changed, 1);
    EXPECT_EQ(Read("tilemode", 2), 7);
    EXPECT_EQ(testvalues::ErrorOf([&] { Read("tilemode", 5); }),
              "trying to access index 5 from an array with 5 elements");
}

// Reading the modes whole while the heap refuses: the five modes, or no array at all, whether the refusal
// answers null or raises.
TEST_F(NineSliceMembersTest, ModesReadWholeWhileTheHeapRefusesGiveAllOrNothing) {
    for (int32_t i = 0; i < 5; ++i)
        slices_->tileModes[i] = i;
    // The member read whole is its accessor, whose getter a script's read calls.
    RValue member{};
    ASSERT_TRUE(Variable_GetValue(slices_, Member("tilemode"), ARRAY_INDEX_NONE, &member, false, false));
    QXObjectBase* accessor = PropertyAccessor_Of(&member);
    ASSERT_NE(accessor, nullptr);
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        RValue out{};
        int32_t arrays = 0;
        const bool finished = heapcountdown::EachRefusalUncounted(
            [&] { PropertyAccessor_Get(accessor, slices_, &out, 0, nullptr); },
            [&](bool threw) {
                if (RValue_GetKind(&out) != RVK_ARRAY) return;
                ++arrays;
                EXPECT_FALSE(threw);
                ASSERT_EQ(out.arr->length, 5);
                for (int32_t i = 0; i < 5; ++i)
                    EXPECT_EQ(out.arr->items[i].val, i);
                RValue_FreeAndSetUndefined(&out);
            },
            answer);
        EXPECT_TRUE(finished);
        EXPECT_GT(arrays, 0);
    }
}

// The modes are copied before they are converted: struct modes whose valueOf empties the array leave the
// copies to be read (each reads as 0).
TEST_F(NineSliceMembersTest, ModesAreCopiedBeforeTheyAreConverted) {
    RValue array{};
    array.arr = RefArray_New();
    array.kind = RVK_ARRAY;
    RefDynamicArrayOfRValue* modes = array.arr;
    const RValue emptying = testvalues::ConvertingStruct([modes] {
        for (int32_t i = 0; i < modes->length; ++i)
            RValue_Free(&modes->items[i]);
        MemoryManager_Free(modes->items);
        modes->items = nullptr;
        modes->length = 0;
    });
    modes->items = static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * 5, __FILE__, __LINE__, true));
    modes->length = 5;
    for (int32_t i = 0; i < 5; ++i)
        RValue_Copy(&modes->items[i], &emptying);
    slices_->tileModes[3] = 2;
    Variable_SetValue(slices_, Member("tilemode"), ARRAY_INDEX_NONE, &array);
    testvalues::ConvertingStructCode() = nullptr;
    EXPECT_EQ(modes->length, 0);
    EXPECT_EQ(slices_->tileModes[3], 0);
    RValue_Free(&array);
}

TEST_F(NineSliceMembersTest, SizesMarkTheSettingChangedAndEnabledDoesNot) {
    EXPECT_EQ(Read("enabled"), 0);
    EXPECT_EQ(testvalues::ErrorOf([&] { Read("left", 0); }), "trying to index a property which is not an array");

    slices_->changed = 0;
    RValue one = Number(1);
    Variable_SetValue(slices_, Member("enabled"), ARRAY_INDEX_NONE, &one);
    EXPECT_EQ(slices_->enabled, 1);
    EXPECT_EQ(slices_->changed, 0);
    RValue size = Number(6.7);
    Variable_SetValue(slices_, Member("bottom"), ARRAY_INDEX_NONE, &size);
    EXPECT_EQ(slices_->bottom, 6);
    EXPECT_EQ(slices_->changed, 1);
}

} // namespace
