// Every kind of save under faults: a write cut by a file-size limit (in a child process set up as the
// executable starts) answers failure and keeps the old file whole, and a child killed at a random
// moment of a loop of saves leaves one whole version. Each kind saves through the code its built-in
// runs: game_save, ini_close, ds_map_secure_save, buffer_save, the high-score table at shut-down and
// file_text_close after writes.
#include "builtins/builtins/ds_map_secure.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "builtins/highscore/highscore.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/file/load_save_file.h"
#include "io/builtins/ini_builtins.h"
#include "io/highscore_file.h"
#include "io/ini_current.h"
#include "platform/files/platform_files.h"
#include "room/game_state/game_state.h"
#include "room_world.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/registries/code_function.h"
#include "storage/load_save.h"
#include "storage/save_path.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/save_area_world.h"
#include "support/saved_game_fixture.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A text of version n whose size grows with n, so later versions pass a limit that earlier ones do not.
std::string Padding(int n) {
    return "version " + std::to_string(n) + ":" + std::string(static_cast<size_t>(2000 * n), 'a' + n % 26);
}

struct Kind {
    const char* label;
    const char* file;
    // Saves version n as the built-in would; answers what the save reported (true: written).
    std::function<bool(int)> save;
};

class SaveFaults : public RoomWorld, public SaveArea {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        ASSERT_TRUE(savedgame::Enter());
        SetUpSaveArea();
        Function_Data_Structures_Init(Function_CollectFamilies({DsMapSecure_InitFunctions}));
        Ini_InitFunctions();
    }
    void TearDown() override {
        MemoryManager_Free(Ini_Close());
        Function_FreeTable();
        DS_FreeAll();
        TearDownSaveArea();
        g_GlobalVariableCount = 0;
        Buffer_FreeAll();
        RoomWorld::TearDown();
    }

    std::vector<Kind> Kinds() {
        return {
            {"game_save", "game.sav",
             [](int n) {
                 RValue_SetString(GC_GetGlobalObject()->GetOrCreateSlotById(0), Padding(n).c_str());
                 return GameState_SaveFile("game.sav");
             }},
            {"ini_close", "options.ini",
             [](int n) {
                 Ini_Open("options.ini");
                 testvalues::Held section = testvalues::Held::Text("game"), key = testvalues::Held::Text("progress"),
                                  value = testvalues::Held::Text(Padding(n).c_str());
                 CallBuiltin("ini_write_string", {*section.get(), *key.get(), *value.get()});
                 std::string printed;
                 printed = DebugConsoleOutput([] { MemoryManager_Free(Ini_Close()); });
                 return printed.find("Unable to write ini file") == std::string::npos;
             }},
            {"ds_map_secure_save", "map.dat",
             [](int n) {
                 const double map = CallBuiltinNumber("ds_map_create");
                 testvalues::Held key = testvalues::Held::Text("k"), value = testvalues::Held::Text(Padding(n).c_str());
                 CallBuiltin("ds_map_add", {testvalues::Real(map), *key.get(), *value.get()});
                 testvalues::Held name = testvalues::Held::Text("map.dat");
                 CallBuiltin("ds_map_secure_save", {testvalues::Real(map), *name.get()});
                 CallBuiltin("ds_map_destroy", {testvalues::Real(map)});
                 // The built-in answers 0 whether or not the file was written: what it wrote shows it.
                 return Read(std::filesystem::path(SavePath("map.dat"))).size() > Padding(n).size();
             }},
            {"buffer_save", "data.bin",
             [](int n) {
                 const std::string text = Padding(n);
                 Buffer_Standard buffer(static_cast<int32_t>(text.size()), buffer_fixed, 1);
                 buffer.WriteBytes(text.data(), 1, static_cast<int32_t>(text.size()));
                 return buffer.Save("data.bin", 0, -1);
             }},
            {"highscore", "hiscore.dat",
             [](int n) {
                 HighScore_Clear();
                 for (int i = 0; i < 10; ++i)
                     HighScore_Add(Padding(n).substr(0, static_cast<size_t>(20 * n)).c_str(), n * 10 + i);
                 return HighScore_Save();
             }},
            {"file_text_close", "notes.txt",
             [](int n) {
                 LoadSaveFile* file = LoadSave_fopen(SavePath("notes.txt").c_str(), "w");
                 LoadSave_fputs(file, Padding(n).c_str());
                 return LoadSave_fclose(file);
             }},
        };
    }

    static std::string SavePath(const char* name) {
        char path[1024];
        LoadSave_MakeSavePath(path, sizeof path, name);
        return path;
    }

    // The names in the save prefix's folder.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Prefix()))
            names.insert(entry.path().filename().string());
        return names;
    }
};

// Runs body in a child process set up as the executable starts; its exit status, -1 when killed.
template <typename F> int InChild(F&& body) {
    const pid_t child = fork();
    if (child == 0) {
        PlatformFiles_KeepWritesFromSignalling();
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(SaveFaults, AWriteCutByTheFileSizeLimitAnswersFailureAndKeepsTheOldFile) {
    for (const Kind& kind : Kinds()) {
        ASSERT_TRUE(kind.save(1)) << kind.label;
        const std::string old = Read(Prefix() / kind.file);
        const int status = InChild([&] {
            const rlimit limit{old.size() + 1000, old.size() + 1000};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
            return kind.save(8) ? 1 : 0;
        });
        EXPECT_EQ(status, 0) << kind.label << ": the save answered success";
        EXPECT_EQ(Read(Prefix() / kind.file), old) << kind.label;
        for (const std::string& name : Names())
            EXPECT_NE(name[0], '.') << kind.label << " left " << name;
    }
}

TEST_F(SaveFaults, AKillDuringASaveLoopLeavesOneWholeVersion) {
    std::mt19937 random(20240605);
    for (const Kind& kind : Kinds()) {
        // The bytes of each version, saved once whole.
        std::vector<std::string> versions;
        for (int n = 1; n <= 4; ++n) {
            ASSERT_TRUE(kind.save(n)) << kind.label;
            versions.push_back(Read(Prefix() / kind.file));
        }
        for (int round = 0; round < 3; ++round) {
            const pid_t child = fork();
            if (child == 0) {
                for (int n = 1;; n = n % 4 + 1)
                    kind.save(n);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 40));
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            const std::string now = Read(Prefix() / kind.file);
            EXPECT_NE(std::find(versions.begin(), versions.end(), now), versions.end())
                << kind.label << " round " << round << " left a file of " << now.size() << " bytes";
        }
    }
}
