// The store stand-in's simulated unlocks, kept in its save-area file, called as the runner calls an
// extension: ids with blanks and line ends come back whole, and an unlock it could not write is
// answered as failed.
#include "platform/system/native_library.h"
#include "runtime/values/rvalue.h"
#include "script/extensions/runner_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using StoreCall = void (*)(RValue& result, void* self, void* other, int argc, RValue* args);

// What the stand-in did through the runner's table.
struct UnlockRunner {
    std::string saveFile;
    std::vector<std::pair<std::string, double>> posted; // type, status of every answer posted
    std::vector<std::string> structTexts;               // AchievementId members of copied records
    std::string type;
    double status = -1;
};
UnlockRunner* s_unlockRunner = nullptr;

// The map of an answer: (1, "type", 0.0, type text), as the stand-in makes it.
int32_t UnlockRunnerMap(int32_t count, ...) {
    std::va_list pairs;
    va_start(pairs, count);
    va_arg(pairs, const char*);
    va_arg(pairs, double);
    s_unlockRunner->type = va_arg(pairs, const char*);
    va_end(pairs);
    return 1;
}

QXRunnerInterface UnlockRunnerTable() {
    QXRunnerInterface table{};
    table.ArgText = [](RValue* args, int32_t index) { return static_cast<const char*>(args[index].ptr); };
    table.ArgReal = [](RValue* args, int32_t index) { return args[index].val; };
    table.ValueKind = [](const RValue*) { return int32_t{0}; };
    table.ValueRelease = [](RValue*) {};
    table.SaveFilePath = [](char* out, int32_t size, const char*) {
        return std::snprintf(out, static_cast<size_t>(size), "%s", s_unlockRunner->saveFile.c_str()) < size;
    };
    table.MapFromPairs = UnlockRunnerMap;
    table.MapAddReal = [](int32_t, const char* key, double number) {
        if (std::string(key) == "status") s_unlockRunner->status = number;
        return true;
    };
    table.MapAddText = [](int32_t, const char*, const char*) { return true; };
    table.AsyncPostMap = [](int32_t, int32_t) {
        s_unlockRunner->posted.emplace_back(s_unlockRunner->type, s_unlockRunner->status);
    };
    table.StructCreate = [](RValue*) {};
    table.StructAddText = [](RValue*, const char* key, const char* text) {
        if (std::string(key) == "AchievementId") s_unlockRunner->structTexts.emplace_back(text);
    };
    table.StructAddReal = [](RValue*, const char*, double) {};
    return table;
}

class StoreStandInUnlocks : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("standin_unlocks_" + std::to_string(getpid()));
        fs::create_directories(folder);
        runner.saveFile = (folder / "epicgames_achievements.txt").string();
        s_unlockRunner = &runner;
        setenv("HORNCLASH_STORE_MODE", "online-simulated", 1);
        const std::string path = (fs::path(GAME_DATA_PATH).parent_path() / "libepicgames.so").string();
        library = Platform_OpenLibrary(path.c_str(), nullptr);
        ASSERT_NE(library, nullptr);
        using Initialise = void (*)(const QXRunnerInterface*, unsigned long);
        auto* initialise =
            reinterpret_cast<Initialise>(Platform_FindLibrarySymbol(library, kQXExtensionInitialiseName));
        ASSERT_NE(initialise, nullptr);
        const QXRunnerInterface table = UnlockRunnerTable();
        initialise(&table, sizeof table);
    }
    void TearDown() override {
        if (library != nullptr) Platform_CloseLibrary(library);
        unsetenv("HORNCLASH_STORE_MODE");
        s_unlockRunner = nullptr;
        fs::remove_all(folder);
    }

    // Calls a store function by the name under which the runner finds it.
    double Call(const char* name, std::vector<RValue> args) {
        const std::string symbol =
            "_Z" + std::to_string(std::strlen(name)) + name + "R6RValueP9CInstanceS2_iPS_";
        auto* function = reinterpret_cast<StoreCall>(Platform_FindLibrarySymbol(library, symbol.c_str()));
        EXPECT_NE(function, nullptr) << name;
        RValue result{};
        if (function != nullptr)
            function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result.val;
    }
    static RValue Text(const char* text) {
        RValue value{};
        value.ptr = const_cast<char*>(text);
        value.kind = RVK_STRING;
        return value;
    }
    static RValue Number(double number) {
        RValue value{};
        value.val = number;
        return value;
    }
    // Unlocks the id and answers the status of the unlock answer the next tick posts.
    double Unlock(const char* id) {
        runner.posted.clear();
        Call("EpicGames_Achievements_UnlockAchievement", {Text("user"), Text(id)});
        Call("EpicGames_Platform_Tick", {});
        EXPECT_EQ(runner.posted.size(), 1u);
        return runner.posted.empty() ? -1 : runner.posted[0].second;
    }

    fs::path folder;
    UnlockRunner runner;
    void* library = nullptr;
};

TEST_F(StoreStandInUnlocks, IdsComeBackWholeAndAnUnwrittenUnlockFails) {
    const std::vector<std::string> ids = {"first ach", "ach_2", "line\nend\\n", "ach_2"};
    for (const std::string& id : ids)
        EXPECT_EQ(Unlock(id.c_str()), 0) << id;
    std::ifstream file(runner.saveFile);
    const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 3) << "ach_2 kept once:\n" << kept;

    ASSERT_EQ(Call("EpicGames_Achievements_GetPlayerAchievementCount", {Text("user")}), 3);
    for (int i = 0; i < 3; ++i)
        Call("EpicGames_Achievements_CopyPlayerAchievementByIndex", {Text("user"), Text("user"), Number(i)});
    EXPECT_EQ(runner.structTexts, (std::vector<std::string>{"first ach", "ach_2", "line\nend\\n"}));

    runner.saveFile = (folder / "no such folder" / "epicgames_achievements.txt").string();
    EXPECT_NE(Unlock("ach_3"), 0) << "not kept";
}

} // namespace
