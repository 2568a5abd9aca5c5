// The end of input after the last frame: the legacy recording closed, the virtual keys gone and the
// profiler's last report written, before the shut-down frees what the report names; and the end of a
// run's globals.
#include "runner/run/runner_shutdown.h"

#include "debug/profiler.h"
#include "input/legacy_recording.h"
#include "input/virtual_keys.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "rollback/rollback_context.h"
#include "rollback/rollback_listener.h"
#include "room/game_state/game_state.h"
#include "runtime/gc/gc.h"
#include "runtime/state/runner_settings.h"
#include "runtime/values/compiled_code.h"
#include "runtime/values/qx_object.h"
#include "sprite/sprite_table.h"
#include "storage/game_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class RunnerCloseIOTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("hc_close_io_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        IO_Legacy_Close();
        IO_VirtualKey_DeleteAll();
        g_Profiler.Shutdown();
        std::filesystem::remove_all(m_folder);
    }
    std::filesystem::path m_folder;
};

} // namespace

TEST_F(RunnerCloseIOTest, InputEndsAndTheProfilerWritesItsLastReport) {
    const std::string recording = (m_folder / "input.rec").string();
    IO_Legacy_Open(recording.c_str(), nullptr);
    ASSERT_EQ(IO_Legacy_Mode(), IOLegacyMode::Record);
    IO_VirtualKeys_Init();
    IOVirtualKey* key = IO_VirtualKey_FindFree();
    ASSERT_NE(key, nullptr);
    key->flags = IO_VK_ACTIVE | IO_VK_VISIBLE;
    const std::string report = (m_folder / "profile.txt").string();
    g_Profiler.Init(report.c_str(), 1000, false);

    Runner_CloseIO();

    EXPECT_EQ(IO_Legacy_Mode(), IOLegacyMode::Off);
    for (int32_t i = 0; i < IO_VirtualKeyCount(); ++i)
        EXPECT_EQ(IO_VirtualKeys()[i].flags, 0) << i;
    EXPECT_TRUE(std::filesystem::exists(report)) << "the last report, long before its interval";
}

// The end of a run's globals lets go of what the next run must not find: the objects kept for reuse and a
// queued game load (a relaunched game would apply it to a buffer of its own).
TEST(RunFreeGlobalsTest, TheRecycledObjectsAndAQueuedLoadGo) {
    std::vector<QXObjectBase*> kept;
    for (int i = 0; i < 8; ++i)
        kept.push_back(GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false));
    for (QXObjectBase* object : kept)
        object->Dispose(false);
    ASSERT_GE(GC_CountRecycledObjects(), 8);
    const int32_t buffer = Buffer_Create(16, buffer_grow, 1);
    ASSERT_TRUE(GameState_QueueLoadBuffer(buffer));
    g_RunnerSettings.gameFilePath = VM_StrDup("/games/one/data.win");
    EXPECT_STREQ(IO_GetGameFolder(), "/games/one/");

    Run_FreeGlobals();

    EXPECT_EQ(GC_CountRecycledObjects(), 0);
    EXPECT_EQ(g_RunnerSettings.gameFilePath, nullptr);
    EXPECT_TRUE(GameState_QueueLoadBuffer(buffer)) << "nothing queued any more";
    GameState_ClearQueue();
    Buffer_DestroyIndex(buffer);
}

// The shut-down lets go of the sprites the game made while it ran: a relaunched game finds none of
// their slots or names.
TEST(RunnerShutDownTest, TheSpritesMadeAtRunTimeGo) {
    const int32_t first = Sprite_AddEmpty();
    const int32_t second = Sprite_AddEmpty();
    const std::string name = Sprite_GetName(second);
    ASSERT_EQ(Sprite_FindByName(name.c_str()), second);
    ASSERT_TRUE(Sprite_Exists(first));

    Runner_ShutDown();

    EXPECT_EQ(Sprite_Count(), 0);
    EXPECT_FALSE(Sprite_Exists(first));
    EXPECT_EQ(Sprite_FindByName(name.c_str()), -1);
}

// A rollback session ends with its game: a relaunched game does not step it, and no saved state of it
// outlives the shut-down.
TEST(RunnerShutDownTest, ARollbackSessionEnds) {
    RollbackContext& rollback = Rollback_Context();
    rollback.session = std::make_unique<RollbackSession>();
    rollback.sessionType = ROLLBACK_SYNC_TEST;
    ASSERT_EQ(Rollback_StartSyncTestSession(rollback.session.get(), Rollback_Listener(), 2, 4, false, false),
              ROLLBACK_OK);

    Runner_ShutDown();

    EXPECT_EQ(rollback.session, nullptr);
    EXPECT_EQ(rollback.sessionType, ROLLBACK_NO_SESSION);
}
