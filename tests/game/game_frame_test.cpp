// The frame of compiled functions and the constant strings of the compiled game.
#include "game/compat/compat_scripts.h"
#include "game/game_constants.h"
#include "game/game_frame.h"
#include "game/game_link_record.h"
#include "game/game_symbols.h"
#include "game/game_world.h"
#include "runtime/gc/gc.h"
#include "support/script_error.h"

#include <cstring>
#include <string>

namespace {

StackTraceFrame* Head() {
    return *g_ppStackTraceHead;
}

// What a compiled caller of __view_set sees when the error passes: its own frame as the head and
// its own self as the current self, with the callee's temporaries released.
struct Seen {
    bool headIsCallersFrame = false;
    bool selfIsCallersSelf = false;
};

void CompiledCaller(QXObjectBase* self, RValue* value, Seen& seen) {
    GameFrame<1> frame("test_compiled_caller", self);
    StackTraceFrame* const mine = Head();
    RValue what, view;
    RValue_SetReal(&what, 0);
    RValue_SetReal(&view, 0);
    RValue* args[] = {&what, &view, value};
    try {
        kvl_Script___view_set(self, self, frame.Temp(0), 3, args);
    } catch (const QXKVLException&) {
        seen.headIsCallersFrame = Head() == mine;
        seen.selfIsCallersSelf = g_pCurrentSelf == self;
        throw;
    }
}

using GameFrameTest = GameWorld;

} // namespace

// An error raised two compiled functions deep (__view_set calls __view_set_internal, whose camera
// call has no function) leaves both: each restores the head and the self it found and releases its
// temporaries, and the report names the innermost function.
TEST_F(GameFrameTest, AnErrorTwoFunctionsDeepRestoresHeadAndSelf) {
    GAME_START(StartBuilt());
    QXObjectBase* global = GC_GetGlobalObject();
    RValue value;
    RValue_SetConstString(&value, "100");
    GameSymbolRecord& camera = g_GameFunctionRecords[GF_view_get_camera];
    const int32_t bound = camera.id;
    camera.id = -1;
    StackTraceFrame* const headBefore = Head();
    QXObjectBase* const selfBefore = g_pCurrentSelf;
    Seen seen;
    const std::string error = testvalues::ErrorOf([&] { CompiledCaller(global, &value, seen); });
    camera.id = bound;
    EXPECT_EQ(error, "unable to call view_get_camera: no such function");
    EXPECT_TRUE(seen.headIsCallersFrame) << "__view_set and __view_set_internal popped their frames";
    EXPECT_TRUE(seen.selfIsCallersSelf);
    EXPECT_EQ(Head(), headBefore);
    EXPECT_EQ(g_pCurrentSelf, selfBefore);
    EXPECT_EQ(value.str->refCount, 1) << "the copies in both functions' temporaries are released";
    RValue_Free(&value);
}

// Every text literal is a constant: the literal's own text, count 1, the length marked constant.
// Copies made and released many times leave it so.
TEST(GameConstantsTest, ConstantsSurviveCopiesAndReleases) {
    ASSERT_TRUE(GameConstants_AllMade());
    struct Case {
        int32_t index;
        const char* text;
    };
    for (const Case& c : {Case{GC_OBJECT_NAMES, "obj_RAM"}, Case{GC_OBJECT_NAMES + 77, "obj_SCREENSHOT"},
                          Case{GC_ACHIEVEMENTS_CONTROLLER, "type"}, Case{GC_LOGIN_SOCIAL, "Async: "},
                          Case{GC_TOKENS, "Hornclash.sav"}, Case{GC_TOKENS + 3, "ach_1"},
                          Case{GC_TOKENS + 4 * 21 + 3, "ach_22"}, Case{GC_LEVEL_GAME_START + 1, "level"}})
        EXPECT_STREQ(RValue_StringOrEmpty(Game_Constant(c.index)), c.text) << c.index;
    for (int32_t i = 0; i < kGameConstantCount; ++i) {
        const RValue* constant = Game_Constant(i);
        ASSERT_EQ(RValue_GetKind(constant), RVK_STRING) << i;
        ASSERT_NE(constant->str, nullptr) << i;
        EXPECT_EQ(constant->flags, 0u) << i;
        EXPECT_NE(constant->str->length & RCS_CONSTANT_TEXT, 0u) << i;
        EXPECT_GE(constant->str->refCount, 1) << i; // 1, and more while values share it
    }
    const RValue* name = Game_Constant(GC_TOKENS);
    const char* text = name->str->text;
    const int32_t count = name->str->refCount;
    for (int32_t round = 0; round < 10000; ++round) {
        RValue a, b;
        RValue_SetUndefined(&a);
        RValue_SetUndefined(&b);
        RValue_Copy(&a, name);
        RValue_Copy(&b, &a);
        RValue_Copy(&a, &b);
        RValue_FreeAndSetUndefined(&a);
        RValue_FreeAndSetUndefined(&b);
    }
    EXPECT_EQ(name->str->refCount, count);
    EXPECT_EQ(name->str->text, text);
    EXPECT_STREQ(name->str->text, "Hornclash.sav");
    EXPECT_EQ(RefCountedString_Length(name->str), std::strlen("Hornclash.sav"));
}

// A constant whose record could not be made stops the start-up with a message and exit code 1.
TEST(GameConstantsDeathTest, AnUnmadeConstantStopsTheStartUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RValue* constant = const_cast<RValue*>(Game_Constant(GC_MENU_RESTART));
            constant->str = nullptr; // as when its record could not be allocated
            GameLinkRecord record{};
            EXPECT_TRUE(Game_InitLinkRecord(&record));
        },
        ::testing::ExitedWithCode(1), "");
}
