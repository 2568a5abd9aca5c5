// The end of input after the last frame: the legacy recording closed, the virtual keys gone and the
// profiler's last report written, before the shut-down frees what the report names.
#include "runner/run/runner_shutdown.h"

#include "debug/profiler.h"
#include "input/legacy_recording.h"
#include "input/virtual_keys.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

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
