// The built game run with the store's stand-in library in its scripted mode: the test prepares the
// store's answers, definitions and player achievements, reads the calls the game made, and answers the
// input dialog as the player would. The save area is the test's own.
#pragma once

#include "game/game_calls.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "instance/instances/instance.h"
#include "platform/system/native_library.h"
#include "platform/window/dialog.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Shows no window: records the modeless dialogs opened and gives the scripted answers at the next polls.
class StoreDialogs final : public DialogBackEnd {
  public:
    DialogOutcome ShowMessage(const std::string&, const std::string&) override { return DIALOG_ANSWERED; }
    DialogOutcome RunModal(const DialogRequest&, DialogAnswer*) override { return DIALOG_UNAVAILABLE; }
    DialogOutcome StartModeless(const DialogRequest& request) override {
        shown.push_back(request);
        return DIALOG_ANSWERED;
    }
    bool PollModeless(DialogAnswer* answer) override {
        if (pending.empty()) return false;
        *answer = pending.front();
        pending.erase(pending.begin());
        return true;
    }
    DialogOutcome ChooseFile(const FileDialogRequest&, std::optional<std::string>*) override {
        return DIALOG_UNAVAILABLE;
    }
    std::vector<DialogRequest> shown;
    std::vector<DialogAnswer> pending;
};

class StoreGame : public GameInSaveArea {
  protected:
    void SetUp() override {
        GameInSaveArea::SetUp();
        setenv("HORNCLASH_STORE_MODE", "scripted", 1);
        PlatformDialog_SetBackEnd(&dialogs);
    }
    void TearDown() override {
        PlatformDialog_SetBackEnd(nullptr);
        GameInSaveArea::TearDown();
        unsetenv("HORNCLASH_STORE_MODE");
    }

    StoreDialogs dialogs;

    // Starts the built game (the controller's Create runs) and binds the stand-in's test interface.
    void StartScripted() {
        StartBuilt();
        if (HasFatalFailure()) return;
        const std::string library =
            (std::filesystem::path(GAME_DATA_PATH).parent_path() / "libepicgames.so").string();
        void* handle = Platform_OpenLibrary(library.c_str(), nullptr);
        ASSERT_NE(handle, nullptr);
        m_prepareAnswer =
            reinterpret_cast<PrepareAnswer>(Platform_FindLibrarySymbol(handle, "StandIn_PrepareAnswer"));
        m_prepareDefinition =
            reinterpret_cast<PrepareRecord>(Platform_FindLibrarySymbol(handle, "StandIn_PrepareDefinition"));
        m_preparePlayer = reinterpret_cast<PrepareRecord>(
            Platform_FindLibrarySymbol(handle, "StandIn_PreparePlayerAchievement"));
        m_callCount = reinterpret_cast<CallCount>(Platform_FindLibrarySymbol(handle, "StandIn_CallCount"));
        m_call = reinterpret_cast<CallText>(Platform_FindLibrarySymbol(handle, "StandIn_Call"));
        m_forget = reinterpret_cast<ForgetCalls>(Platform_FindLibrarySymbol(handle, "StandIn_ForgetCalls"));
        Platform_CloseLibrary(handle); // the game keeps it loaded
        ASSERT_TRUE(m_prepareAnswer && m_prepareDefinition && m_preparePlayer && m_callCount && m_call &&
                    m_forget);
    }

    // An answer posted at the next tick: type, status and one further text member.
    void Answer(const char* type, double status, const char* key = nullptr, const char* value = nullptr) {
        m_prepareAnswer(type, status, key, value);
    }
    void Definition(const char* members) { m_prepareDefinition(members); }
    void PlayerAchievement(const char* members) { m_preparePlayer(members); }

    // The calls recorded since the last Forget, ticks left out.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        for (int i = 0; i < m_callCount(); ++i)
            if (std::string(m_call(i)) != "EpicGames_Platform_Tick()") calls.push_back(m_call(i));
        return calls;
    }
    bool Called(const std::string& call) const {
        const std::vector<std::string> calls = Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    void Forget() { m_forget(); }

    // A frame in which the store's tick posts the prepared answers and the asynchronous phase delivers them.
    void Deliver() { driver.Frames(1); }

    // The login chain to a user: login 0, connect 0, and the step that creates the achievements controller.
    void LogIn(const char* user = "user-1") {
        Answer("EpicGames_Auth_Login", 0, "AccountID", "account-1");
        Deliver();
        Answer("EpicGames_Connect_Login", 0, "LocalUserId", user);
        Deliver();
        driver.Frames(1);
    }

    static std::string GlobalText(GameVariable v) {
        RValue value{};
        Game_GetGlobal(v, ARRAY_INDEX_NONE, &value);
        const std::string text =
            RValue_GetKind(&value) == RVK_STRING ? RValue_StringOrEmpty(&value) : "<not text>";
        RValue_Free(&value);
        return text;
    }
    static std::string InstanceText(CInstance* instance, GameVariable v) {
        RValue value{};
        Variable_GetValue(instance, Game_VariableId(v), ARRAY_INDEX_NONE, &value, false, false);
        const std::string text = testvalues::TextOf(value);
        RValue_Free(&value);
        return text;
    }
    static double Alarm0(CInstance* instance) {
        RValue value{};
        Variable_GetValue(instance, Game_VariableId(GV_alarm), 0, &value, false, false);
        const double number = RValue_ToReal(&value);
        RValue_Free(&value);
        return number;
    }
    static CInstance* Controller() { return GameDriver::First(OBJ_STORE_CONTROLLER); }

  private:
    using PrepareAnswer = void (*)(const char*, double, const char*, const char*);
    using PrepareRecord = void (*)(const char*);
    using CallCount = int (*)();
    using CallText = const char* (*)(int);
    using ForgetCalls = void (*)();
    PrepareAnswer m_prepareAnswer = nullptr;
    PrepareRecord m_prepareDefinition = nullptr, m_preparePlayer = nullptr;
    CallCount m_callCount = nullptr;
    CallText m_call = nullptr;
    ForgetCalls m_forget = nullptr;
};
