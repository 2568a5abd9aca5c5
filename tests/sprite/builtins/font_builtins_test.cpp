// The font table through the font built-ins: slots appended and never reused, sprite fonts, queries of a
// data-file font (info, texture handle, uvs, cached glyph position) and the errors of missing fonts.
#include "support/game_data_fixture.h"

#include "datawin/font_chunk.h"
#include "datawin/header_chunks.h"
#include "datawin/list_chunks.h"
#include "gfx/script_values.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_page_entry.h"
#include "runner/run/runner_chunks.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "sprite/builtins/font_builtins.h"
#include "sprite/font/font_world.h"
#include "sprite/sprite_world.h"
#include "support/builtin_by_name.h"
#include "support/converting_struct.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

namespace {

using testvalues::ErrorOf;
using testvalues::Held;

// Each test starts on an empty font table and sprite world, so the indices the tests expect count
// from 0. Call reads a built-in's result as a number and Text reads it as a string; errors raised
// on the way go through the script error helpers.
class FontBuiltinsTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        SpriteWorld_Reset();
        FontWorld_Reset();
        // The probe for font_add tells whether the built-ins are registered already, so a table
        // that outlives one test is not filled a second time by the next.
        if (Function_FindBuiltin("font_add") < 0) {
            Font_InitFunctions();
            FontGraphics_InitFunctions();
        }
        Runner_RegisterChunkReaders();
    }
    void TearDown() override {
        // Taken down in the reverse of the set-up order: fonts, then the sprites they were made
        // from, then the base fixture.
        FontWorld_Reset();
        SpriteWorld_Reset();
        GameDataTest::TearDown();
    }

    static double Call(const char* name, const std::vector<double>& args) {
        return CallBuiltinNumber(name, Reals(args));
    }
    // The text is copied into a std::string while the Held still owns the result, so the caller
    // may keep it after the result is released.
    static std::string Text(const char* name, const std::vector<double>& args) {
        Held result = CallBuiltin(name, Reals(args));
        return RValue_StringOrEmpty(result.get());
    }
    // A bitmap sprite with one opaque white colour per frame. Its height of 12 is what the tests
    // later expect as a line height, and its width of 10 is the base of the expected advances.
    static int32_t Sprite(int frames, int width = 10) {
        return SpriteWorldTest::RuntimeSprite(width, 12,
                                              std::vector<uint32_t>(static_cast<size_t>(frames), 0xFFFFFFFF));
    }
};

TEST_F(FontBuiltinsTest, SlotsAreAppendedAndNeverReused) {
    const int32_t sprite = Sprite(3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Call("font_add_sprite", {double(sprite), 65, 0, 0}), i);
    EXPECT_EQ(Call("font_delete", {3}), 1);
    // Slots 0 to 4 are taken and 3 has just been deleted; the next font gets 5, so an index that a
    // script still holds for the deleted font never comes to mean another one.
    EXPECT_EQ(Call("font_add_sprite", {double(sprite), 65, 0, 0}), 5);
    EXPECT_EQ(Call("font_exists", {3}), 0);
    EXPECT_EQ(Text("font_get_name", {3}), "<undefined>");
    EXPECT_EQ(Text("font_get_name", {5}), "__newfont5");
    EXPECT_EQ(Font_FindByName("__newfont5"), 5);

    // Replacing a deleted font raises an error; while errors are muted the slot is filled all the same.
    const testvalues::MutedErrors muted;
    EXPECT_EQ(Call("font_replace_sprite", {3, double(sprite), 97, 0, 0}), 1);
    EXPECT_TRUE(g_CodeErrorSeen);
    EXPECT_EQ(Call("font_exists", {3}), 1);
    EXPECT_EQ(Text("font_get_name", {3}), "") << "a refilled slot keeps its empty name";
    // The sprite is mapped from 97 upwards, yet the first code point is 32, because the added
    // space counts as a glyph of the font.
    EXPECT_EQ(Call("font_get_first", {3}), 32);
    // The flag stays set from the replace above. Cleared here, it proves below that deleting slot
    // 3000 raises an error of its own.
    g_CodeErrorSeen = false;
    EXPECT_EQ(Call("font_delete", {3000}), 0);
    EXPECT_TRUE(g_CodeErrorSeen);
    EXPECT_EQ(Call("font_get_first", {3000}), -1);
    EXPECT_EQ(Call("font_get_size", {3000}), 0);
    EXPECT_EQ(Text("font_get_fontname", {3000}), "");
}

// A sprite font refused memory at any request, the refusal answered with null or raised: no font is made
// and no block kept; with the memory there, the font of three glyphs and a space, named in the table and
// after its sprite.
TEST_F(FontBuiltinsTest, ASpriteFontRefusedMemoryIsNotMade) {
    const int32_t sprite = Sprite(3);
    Font_Delete(Font_AddSprite(sprite, 65, false, 0)); // the table's first slots and the retired list's
    Font_ReleaseRetired();
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        int32_t made = -1, slots = 0;
        heapcountdown::EachRefusal(
            [&] {
                // Reset before the call: a refusal that is raised leaves the lambda before the
                // assignment, and the index of an earlier run would then pass for a font made in
                // this one.
                made = -1;
                slots = Font_Count();
                made = Font_AddSprite(sprite, 65, false, 0);
            },
            [&](const heapcountdown::Run& run) {
                // Having no font is accepted only in a run where a request was refused, and the
                // table must then be as long as before, with no empty slot left behind.
                if (made < 0) {
                    EXPECT_TRUE(run.refused);
                    EXPECT_EQ(Font_Count(), slots);
                    return;
                }
                // Three frames and the added space make 4. The table's name follows the slot
                // index, while the font's own name is that of its sprite.
                EXPECT_EQ(Font_Get(made)->glyphCount, 4);
                EXPECT_STREQ(Font_GetName(made), ("__newfont" + std::to_string(made)).c_str());
                EXPECT_STREQ(Font_Get(made)->name, Sprite_Get(sprite)->name);
                Font_Delete(made);
                Font_ReleaseRetired(); // the frame's end
            },
            answer);
    }
}

TEST_F(FontBuiltinsTest, SpriteFontsMapFramesToCodePoints) {
    const int32_t digits = Sprite(10);
    const int32_t index = static_cast<int32_t>(Call("font_add_sprite", {double(digits), 48, 1, 2}));
    CFontKV* font = Font_Get(index);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->glyphCount, 11) << "ten digits and a space added by the engine";
    EXPECT_EQ(Call("font_get_first", {double(index)}), 32);
    // 43 is 32 + 11, the first code point plus the glyph count; the digit 9 itself has code 57.
    EXPECT_EQ(Call("font_get_last", {double(index)}), 43);
    // The code of '7' is 55, and 55 - 48 gives frame 7. The glyph's w holds that frame, not a
    // width.
    EXPECT_EQ(font->FindGlyph('7')->w, 7) << "the frame index";
    EXPECT_EQ(font->FindGlyph('7')->advance, 12) << "width 10 and separation 2";
    EXPECT_EQ(font->FindGlyph(' ')->advance, 12) << "as wide as the widest digit";
    EXPECT_EQ(font->lineHeight, 12);

    const int32_t twelve = Sprite(12);
    Held map = Held::Text("abcdefghijklmnopqrst");
    std::vector<RValue> args = Reals({double(twelve), 0, 0, 0});
    // The argument borrows the string that map owns, so map has to outlive the call.
    args[1] = *map;
    Held made = CallBuiltin("font_add_sprite_ext", args);
    ASSERT_EQ(RValue_GetKind(made.get()), RVK_NUMBER);
    CFontKV* lettered = Font_Get(static_cast<int32_t>(made->val));
    ASSERT_NE(lettered, nullptr);
    // The map has 20 letters but the sprite 12 frames: letters past the twelfth get no glyph, and
    // the space brings the count to 13.
    EXPECT_EQ(lettered->glyphCount, 13);

    EXPECT_EQ(ErrorOf([] {
                  CallBuiltin("font_add_sprite", Reals({999, 48, 0, 0}));
              }),
              "Trying to create font from non-existing sprite.");
    // Font 0 is the sprite font made first in this test, so the error is about its kind. Index 77
    // below names no font and gets the other message.
    EXPECT_EQ(ErrorOf([] {
                  CallBuiltin("font_enable_sdf", Reals({0, 1}));
              }),
              "font_enable_sdf() - SDF rendering can only be enabled for freetype fonts");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("font_get_sdf_enabled", Reals({77})); }),
              "font_get_sdf_enabled() - font not found");
}

// Values at the ends of their ranges: separations beyond 16 bits are held at the glyph field's ends, a
// first code point near the top of the range does not overflow, and a skeleton sprite maps the entries
// of its frame list, not its "any frame" count.
TEST_F(FontBuiltinsTest, SpriteFontsTakeExtremeArguments) {
    const int32_t two = Sprite(2);
    const struct {
        double separation;
        int16_t advance;
    } separations[] = {{40000, 32767}, {-40000, -32768}, {2147483647, 32767}};
    // The advance is the width of 10 plus the separation: 40010 is cut to 32767 and -39990 to
    // -32768. For 2147483647 the sum would not fit in 32 bits either, so it must not wrap before
    // it is cut.
    for (const auto& c : separations) {
        CFontKV* font =
            Font_Get(static_cast<int32_t>(Call("font_add_sprite", {double(two), 65, 0, c.separation})));
        ASSERT_NE(font, nullptr) << c.separation;
        EXPECT_EQ(font->FindGlyph('A')->advance, c.advance) << c.separation;
    }
    // The second frame would fall on 2147483648, one past the largest 32-bit code point.
    EXPECT_GE(Call("font_add_sprite", {double(two), 2147483647, 0, 0}), 0);
    // A space in the map beyond the frames makes no glyph, so the engine still adds one.
    CFontKV* spaced = Font_Get(Font_AddSpriteExt(two, "ab c", false, 0));
    ASSERT_NE(spaced, nullptr);
    EXPECT_EQ(spaced->glyphCount, 3);
    EXPECT_EQ(spaced->GetAdvance(' '), 10);

    // The sprite poses as a skeleton for the one call at 65, and its real kind and its count of 2
    // frames are put back before the checks.
    CSprite* skeletal = Sprite_Get(two);
    skeletal->kind = SPRITE_SKELETON;
    skeletal->frameCount = kSkeletonFrameCount;
    const int32_t index = static_cast<int32_t>(Call("font_add_sprite", {double(two), 65, 0, 0}));
    skeletal->kind = SPRITE_BITMAP;
    skeletal->frameCount = 2;
    ASSERT_NE(Font_Get(index), nullptr);
    EXPECT_EQ(Font_Get(index)->glyphCount, 3) << "two entries and a space";
}

TEST_F(FontBuiltinsTest, DataFileFontAnswersItsInfoTextureAndGlyphs) {
    CDataWinWriter w;
    DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
    const std::vector<uint32_t> entries =
        DataWin_WriteTexturePageEntries(w, {{16, 8, 32, 32, 0, 0, 32, 32, 32, 32, 0}});
    FontRecordInfo info;
    info.entry = entries[0];
    info.spread = 4;
    // 'A' has no kerning pairs and 'V' has one, with 'A' by -2, so both forms of the kerning
    // member can be checked below.
    info.glyphs = {{'A', 1, 2, 5, 6, 7, 0, {}}, {'V', 8, 2, 5, 6, 7, 0, {{'A', -2}}}};
    DataWin_WriteFonts(w, {info}, true);
    ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
    const CFontKV* font = Font_Get(0);
    ASSERT_NE(font, nullptr);

    Held texture = CallBuiltin("font_get_texture", Reals({0}));
    EXPECT_EQ(RValue_GetKind(texture.get()), RVK_PTR);
    EXPECT_EQ(TexturePageEntry_FromHandle(texture->v64), font->entry) << "a handle, not the entry's address";

    Held glyph = CallBuiltin("font_cache_glyph", Reals({0, 'V'}));
    ASSERT_EQ(RValue_GetKind(glyph.get()), RVK_OBJECT);
    // The cached position is on the texture page: the glyph's own 8 and 2 are offset by the
    // entry's corner at 16 and 8, giving 24 and 10.
    EXPECT_EQ(RValue_ToReal(glyph->obj->FindVariable("x")), 8 + 16);
    EXPECT_EQ(RValue_ToReal(glyph->obj->FindVariable("y")), 2 + 8);

    Held result = CallBuiltin("font_get_info", Reals({0}));
    ASSERT_EQ(RValue_GetKind(result.get()), RVK_OBJECT);
    EXPECT_STREQ(RValue_StringOrEmpty(result->obj->FindVariable("name")), "Test Sans");
    const RValue* glyphs = result->obj->FindVariable("glyphs");
    ASSERT_NE(glyphs, nullptr);
    const RValue* v = glyphs->obj->FindVariable("V");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(RValue_ToReal(v->obj->FindVariable("shift")), 7);
    // One pair gives a length of 2, so the array is flat and its length is not the number of
    // pairs.
    EXPECT_EQ(Array_GetLengthOfValue(v->obj->FindVariable("kerning")), 2);
    const RValue* none = glyphs->obj->FindVariable("A")->obj->FindVariable("kerning");
    EXPECT_TRUE(none == nullptr || RValue_GetKind(none) != RVK_ARRAY) << "no pairs, no kerning member";

    // The entry's source rectangle over its page texture's size, in single precision; [0, 0, 1, 1]
    // while the page has no texture.
    const auto uvs = [] {
        Held array = CallBuiltin("font_get_uvs", Reals({0}));
        std::vector<double> numbers;
        for (int32_t i = 0; i < Array_GetLengthOfValue(array.get()); ++i)
            numbers.push_back(RValue_ToReal(&array->arr->items[i]));
        return numbers;
    };
    EXPECT_EQ(uvs(), (std::vector<double>{0, 0, 1, 1}));
    // The comparison is exact. 16/96 has no finite binary form, so a quotient worked out in double
    // precision would differ from the float one expected here.
    std::vector<uint8_t> page(96 * 80 * 4, 0);
    const int pageTexture = GR_Texture_CreateFromRGBA(96, 80, page.data(), static_cast<int>(page.size()));
    ASSERT_GE(pageTexture, 0);
    // The font points at the shared page entry, so setting the texture there is enough for the
    // next query to see it.
    font->entry->texture = static_cast<int16_t>(pageTexture);
    EXPECT_EQ(uvs(), (std::vector<double>{16.0f / 96.0f, 8.0f / 80.0f, 48.0f / 96.0f, 40.0f / 80.0f}));
    EXPECT_EQ(ErrorOf([] { CallBuiltin("font_get_uvs", Reals({4})); }),
              "trying to get texture from non-existing font");

    EXPECT_EQ(Call("font_get_sdf_enabled", {0}), 1) << "spread 4 in the file";
    EXPECT_EQ(ErrorOf([] {
                  CallBuiltin("font_enable_sdf", Reals({0, 0}));
              }),
              "font_enable_sdf() - SDF rendering can only be enabled for freetype fonts");
    EXPECT_EQ(ErrorOf([] {
                  CallBuiltin("font_sdf_spread", Reals({0, 8}));
              }),
              "font_sdf_spread() - SDF spread value can only be changed for freetype fonts");
    EXPECT_EQ(ErrorOf([] { CallBuiltin("font_get_texture", Reals({4})); }),
              "trying to get texture from non-existing font");

    // A character whose conversion deletes the font: the character is read before the font is found.
    const RValue deleting = testvalues::ConvertingStruct([] { CallBuiltin("font_delete", Reals({0})); });
    // Font 0 still exists when the call begins. Were it looked up before the character is
    // converted, the built-in would go on with a font that the conversion has deleted.
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("font_cache_glyph", {Reals({0})[0], deleting});
              }),
              "trying to get texture from non-existing font");
    EXPECT_FALSE(Font_Exists(0));
    // The conversion code sits in a slot shared by the tests, so it is cleared to keep a later
    // conversion from running it.
    testvalues::ConvertingStructCode() = nullptr;
}

} // namespace
