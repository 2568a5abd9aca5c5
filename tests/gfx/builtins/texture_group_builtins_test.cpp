// The texture and texture-group built-ins on the offscreen device with two groups of pages in the game
// data file: readiness after prefetching and flushing, group lists, the load manager's mode with the
// overlay panels and the fallback sprite, and the texture debug lines.
#include "gfx/texture/texture_world.h"

#include "datawin/header_chunks.h"
#include "debug/debug_overlay.h"
#include "gfx/builtins/texture_group_builtins.h"
#include "gfx/device/device_texture.h"
#include "gfx/gfx_device.h"
#include "gfx/texture/texture_debug.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "sprite/sprite_table.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/script_error.h"

namespace {

// The device fixture as a part of another fixture.
struct Device : GfxDeviceTest {
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    // The test base leaves TestBody pure virtual, so without this empty body the struct could not
    // be a member.
    void TestBody() override {}
};

// The fixture already derives from the texture world, so it holds the device fixture as a member
// and drives it by hand: up after the base, down before it.
class TextureGroupBuiltinsTest : public TextureWorldTest {
  protected:
    void SetUp() override {
        TextureWorldTest::SetUp();
        device_.Up();
        Function_FreeTable();
        TextureGroup_InitFunctions();
        CDataWinWriter w;
        DataWin_WriteGeneralHeader(w, GeneralHeaderInfo{});
        // "hud" gets pages 0 and 1 and sprites 4 and 5, "world" only page 2; the list checks below
        // rely on these numbers.
        DataWin_WriteTextureGroups(
            w, {{"hud", "", "", 0, {0, 1}, {4, 5}, {}, {}}, {"world", "", "", 0, {2}, {}, {}, {}}});
        TexturePageInfo page;
        page.data = Png(2, 2);
        DataWin_WriteTexturePages(w, {page, page, page});
        // A failed load leaves SetUp here with sprite_ still -1; the test body is then skipped,
        // but TearDown still runs.
        ASSERT_TRUE(LoadBoth(w.Finish())) << LoadFault();
        sprite_ = Sprite_AddEmpty();
    }
    // The debug level and overlay flags are globals that the tests change, so they go back to 0
    // for the next test. Textures are reset while the device is still up.
    void TearDown() override {
        g_TextureDebugLevel = 0;
        g_DebugOverlayFlags = 0;
        Sprite_Free();
        Function_FreeTable();
        ResetTextures();
        device_.Down();
        TextureWorldTest::TearDown();
    }

    static double Call(const char* name, const char* group) {
        // The temporary holding the string lives until the end of the full expression, so the
        // argument outlasts the call. Keeping only its RValue in an earlier statement would not
        // ensure that.
        return CallBuiltinNumber(name, {*testvalues::Held::Text(group).get()});
    }
    // The numbers of an array result.
    static std::vector<double> List(const char* name, const char* group) {
        testvalues::Held result = CallBuiltin(name, {*testvalues::Held::Text(group).get()});
        std::vector<double> out;
        const RValue* value = result.get();
        EXPECT_EQ(RValue_GetKind(value), RVK_ARRAY);
        // EXPECT_EQ does not stop the function, so this return keeps a result of another kind from
        // being read as an array.
        if (RValue_GetKind(value) != RVK_ARRAY) return out;
        for (int i = 0; i < value->arr->length; ++i)
            out.push_back(value->arr->items[i].val);
        return out;
    }

    Device device_;
    int32_t sprite_ = -1;
};

TEST_F(TextureGroupBuiltinsTest, PrefetchedGroupsAreReadyAndFlushedOnesAreNot) {
    EXPECT_EQ(Call("texture_is_ready", "hud"), 0);
    // The result is -1 although the prefetch worked, as the next check shows, so it cannot be read
    // as a failure.
    EXPECT_EQ(Call("texture_prefetch", "hud"), -1);
    EXPECT_EQ(Call("texture_is_ready", "hud"), 1);
    EXPECT_EQ(Call("texture_is_ready", "world"), 0) << "only the named group was made resident";
    EXPECT_EQ(Call("texturegroup_get_status", "hud"), 3);

    EXPECT_EQ(Call("texture_flush", "hud"), -1);
    EXPECT_EQ(Call("texture_is_ready", "hud"), 0);
    // One texture by id.
    const int first = static_cast<int>(List("texturegroup_get_textures", "hud")[0]);
    // A number picks a single texture where a string picks a group. The group was flushed above,
    // so readiness here comes from this call alone.
    EXPECT_EQ(CallBuiltinNumber("texture_prefetch", Reals({double(first)})), -1);
    EXPECT_EQ(CallBuiltinNumber("texture_is_ready", Reals({double(first)})), 1);
    EXPECT_EQ(CallBuiltinNumber("texture_is_ready", Reals({9999})), 0);

    const std::string printed = DebugConsoleOutput([] { EXPECT_EQ(Call("texture_is_ready", "nope"), 0); });
    EXPECT_NE(printed.find("texture_is_ready(): Texture group nope not found\n"), std::string::npos);
}

TEST_F(TextureGroupBuiltinsTest, GroupListsAndTheirErrors) {
    EXPECT_EQ(List("texturegroup_get_sprites", "hud"), (std::vector<double>{4, 5}));
    EXPECT_EQ(List("texturegroup_get_textures", "world").size(), 1u);
    // List also checks the result's kind, so an unknown group must give an empty array, not some
    // other value.
    EXPECT_TRUE(List("texturegroup_get_sprites", "unknown").empty());
    EXPECT_EQ(testvalues::ErrorOf([] {
                  CallBuiltin("texturegroup_get_sprites", Reals({1, 2}));
              }),
              "texturegroup_get_sprites() - needs the name of the texture group");
    EXPECT_EQ(CallBuiltinNumber("texturegroup_get_status", Reals({0})), -1);
    EXPECT_EQ(Call("texturegroup_unload", "hud"), -1) << "a group inside the data file stays";
    EXPECT_EQ(Call("texturegroup_load", "unknown"), -1);
}

TEST_F(TextureGroupBuiltinsTest, SetModeSwitchesLoadingPanelsAndFallback) {
    // Starting with all eight low bits set shows that a second argument of 0 clears every flag;
    // the later 1 then sets 0x80 alone.
    g_DebugOverlayFlags = 0xFF;
    CallBuiltin("texturegroup_set_mode", Reals({1, 0}));
    // The first argument works inversely: 1 turns automatic loading off and 0 turns it on.
    EXPECT_FALSE(g_TextureLoadManager.automatic);
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
    CallBuiltin("texturegroup_set_mode", Reals({0, 1, double(sprite_)}));
    EXPECT_TRUE(g_TextureLoadManager.automatic);
    EXPECT_EQ(g_DebugOverlayFlags, 0x80u);
    EXPECT_EQ(g_TextureLoadManager.defaultSprite, sprite_);
    // Sprite 8 must be free, or the call below would not reach the missing-sprite message.
    ASSERT_FALSE(Sprite_Exists(8));
    const std::string printed = DebugConsoleOutput([] {
        CallBuiltin("texturegroup_set_mode", Reals({1, 1, 8}));
    });
    EXPECT_NE(
        printed.find("texturegroup_mode: Specified sprite 8 does not exist, switching back to default\n"),
        std::string::npos);
    // The sprite set by the previous call is not kept: a missing one resets the fallback to -1.
    EXPECT_EQ(g_TextureLoadManager.defaultSprite, -1);
}

TEST_F(TextureGroupBuiltinsTest, DebugLinesFollowTheLevel) {
    // This texture is made outside the data file's groups, hence "Group: None" in its line; 16 is
    // 2 * 2 texels of 4 bytes.
    const int loose = GR_Texture_CreateFromRGBA(2, 2, Pixels(2, 2).data(), 16);
    ASSERT_GE(loose, 0);
    auto flushLog = [&](double level) {
        CallBuiltin("texture_debug_messages", Reals({level}));
        // The texture is made resident before each flush, and before the capture starts, so that
        // the text holds only what the flush prints.
        GR_D3D_PrefetchTexture(GR_Texture_GetInfo(loose)->texture);
        // The console is switched on for the capture and then restored; if it were muted, the
        // empty result expected at level 1 would prove nothing.
        const bool available = ReleaseConsole().IsAvailable();
        ReleaseConsole().SetAvailable(true);
        testing::internal::CaptureStdout();
        CallBuiltin("texture_flush", Reals({double(loose)}));
        const std::string out = testing::internal::GetCapturedStdout();
        ReleaseConsole().SetAvailable(available);
        return out;
    };
    EXPECT_EQ(flushLog(1), "");
    EXPECT_NE(flushLog(2).find("Texture flushed - Group: None, Texture ID: "), std::string::npos);
    // The level drops back to 1, which silenced the flush line but still lets the unpacking line
    // through. "world" has not been prefetched in this test, so its page still has to be unpacked.
    const std::string grouped = [&] {
        CallBuiltin("texture_debug_messages", Reals({1}));
        const bool available = ReleaseConsole().IsAvailable();
        ReleaseConsole().SetAvailable(true);
        testing::internal::CaptureStdout();
        Call("texture_prefetch", "world");
        const std::string out = testing::internal::GetCapturedStdout();
        ReleaseConsole().SetAvailable(available);
        return out;
    }();
    EXPECT_NE(grouped.find("Texture unpacked - Group: \"world\", Texture ID: "), std::string::npos)
        << grouped;
}

} // namespace
