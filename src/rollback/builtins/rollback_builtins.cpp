#include "rollback/builtins/rollback_builtins.h"

#include "rollback/rollback_context.h"
#include "rollback/rollback_events.h"
#include "rollback/rollback_frame_step.h"
#include "rollback/rollback_input.h"
#include "rollback/rollback_listener.h"
#include "rollback/rollback_run_link.h"
#include "rollback/snapshot/rollback_prefs.h"

#include "base/console/console.h"
#include "base/numbers/random.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_flags.h"
#include "instance/collision/collision_queries.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/code_error.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/qx_object.h"
#include "instance/saving/managed_mode.h"
#include "runtime/values/rvalue.h"
#include "runtime/conversions/value_convert.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The API host the service answers on; the launch parameter "api_env" replaces it.
std::string g_apiHost = "api.hornclash.invalid";

RollbackContext& Context() {
    return Rollback_Context();
}

// Raises the text when a session was created; true when the caller must stop.
bool RefusedAfterCreate(const char* name) {
    if (!Context().sessionCreated) return false;
    Code_RaiseError("%s must be called before rollback_create_game and rollback_join_game.", name);
    return true;
}

// The value of a launch parameter "name=value" among the command-line parameters from the second on.
std::string LaunchParameter(const char* name) {
    const RollbackRunLink& run = Rollback_GetRunLink();
    if (run.argCount == nullptr || run.argString == nullptr) return {};
    const size_t length = std::strlen(name);
    for (int32_t i = 1; i < run.argCount(); ++i) {
        const char* text = run.argString(i);
        if (text == nullptr || std::strncmp(text, name, length) != 0) continue;
        if (const char* equals = std::strchr(text, '=')) return equals + 1;
    }
    return {};
}

// The tree is rebuilt first: a heap that refuses it leaves the engine out of managed mode.
void EnterManagedMode() {
    Run_ExcludeManagedInstances();
    Instance_SetManagedMode(true);
    Context().sessionCreated = true;
    g_RandomSeedReadOnly = true;
}

bool HasArg(int32_t argc, RValue* args, int32_t index) {
    return argc > index && RValue_GetKind(&args[index]) != RVK_UNSET;
}

// The player number of rollback_get_input and rollback_get_info: the argument, else the caller's
// "player_id" variable.
int32_t PlayerOf(QXObjectBase* self, int32_t argc, RValue* args, const char* name) {
    if (HasArg(argc, args, 0)) return Arg_GetInt32(args, 0);
    RValue* variable = self != nullptr ? self->FindVariable("player_id") : nullptr;
    if (variable == nullptr || RValue_GetKind(variable) == RVK_UNSET) {
        Code_RaiseError("Could not find player_id on this instance, you need to pass it in to %s().", name);
        return 0;
    }
    return Double_ToInt32(RValue_ToReal(variable));
}

void UseManualStart(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    if (!RefusedAfterCreate("rollback_use_manual_start")) Context().manualStart = true;
}

void UseLateJoin(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    if (!RefusedAfterCreate("rollback_use_late_join")) Context().lateJoin = true;
}

void Chat(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    if (Context().sessionType == ROLLBACK_NETWORKED && !Context().connected)
        Code_RaiseError("Could not call rollback_chat before fully connected to the game. Try waiting for the "
                        "rollback_game_info event.");
}

// Raised when the memory for encoding preferences is refused: nothing is set.
constexpr const char* kPrefsNotEncoded = "Player preferences could not be encoded: out of memory.";

// Encodes the value as preferences; raises when it cannot be encoded or does not fit a record.
bool EncodePrefs(const RValue* value, RollbackPlayerPrefs* prefs) {
    int32_t needed = 0;
    if (Rollback_SerializePrefs(value, prefs, &needed)) return true;
    if (needed < 0)
        Code_RaiseErrorText(kPrefsNotEncoded);
    else
        Code_RaiseError("Player preferences need %d bytes, more than the %u bytes a preferences record holds.",
                        needed, RollbackPlayerPrefs::kCapacity);
    return false;
}

void UsePlayerPrefs(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (RefusedAfterCreate("rollback_use_player_prefs")) return;
    Context().usePlayerPrefs = true;
    if (HasArg(argc, args, 0)) EncodePrefs(&args[0], &Context().localPrefs);
}

void SetPlayerPrefs(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RollbackContext& rollback = Context();
    if (!rollback.usePlayerPrefs) {
        Code_RaiseError("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
        return;
    }
    if (rollback.running) {
        Code_RaiseError("rollback_set_player_prefs has to be called before rollback_start_game.");
        return;
    }
    if (argc < 1) return;
    if (!rollback.session || (rollback.sessionType == ROLLBACK_NETWORKED && !rollback.connected)) {
        RollbackPlayerPrefs prefs;
        if (EncodePrefs(&args[0], &prefs)) rollback.localPrefs = prefs;
        return;
    }
    // The back end judges the size: it refuses what a preferences record cannot hold. An encoding cut
    // short by refused memory reaches no back end, which would take it for the player's preferences.
    std::vector<uint8_t> bytes;
    if (!Rollback_EncodePrefs(&args[0], &bytes)) {
        Code_RaiseErrorText(kPrefsNotEncoded);
        return;
    }
    if (rollback.session->SetPlayerPrefs(bytes.data(), static_cast<int32_t>(bytes.size())) != 0)
        Code_RaiseError("rollback_set_player_prefs failed to set the preferences.");
}

void GetPlayerPrefs(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RollbackContext& rollback = Context();
    if (!rollback.usePlayerPrefs) {
        Code_RaiseError("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
        return;
    }
    const int32_t player = HasArg(argc, args, 0) ? Arg_GetInt32(args, 0) : rollback.localPlayer;
    if (rollback.sessionType == ROLLBACK_NETWORKED && !rollback.connected && player == rollback.localPlayer &&
        rollback.localPrefs.set) {
        Rollback_DeserializePrefs(rollback.localPrefs, result);
        return;
    }
    const auto found = rollback.playerPrefs.find(player);
    RValue_FreeAndSetUndefined(result);
    if (found != rollback.playerPrefs.end() && found->second.set) Rollback_DeserializePrefs(found->second, result);
}

void DefinePlayer(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RollbackContext& rollback = Context();
    const int32_t object = Arg_GetInt32(args, 0);
    if (rollback.sessionCreated && object != rollback.playerObject) {
        Code_RaiseError("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
        return;
    }
    if (HasArg(argc, args, 1) && RValue_GetKind(&args[1]) == RVK_STRING)
        rollback.playerLayerName = RValue_StringOrEmpty(&args[1]);
    rollback.playerObject = object;
}

void DefineInput(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (RefusedAfterCreate("rollback_define_input")) return;
    if (RValue_GetKind(&args[0]) == RVK_OBJECT && args[0].obj != nullptr) Rollback_DefineInput(args[0].obj);
}

void DefineMockInput(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (RefusedAfterCreate("rollback_define_mock_input")) return;
    if (argc > 1 && RValue_GetKind(&args[1]) == RVK_OBJECT && args[1].obj != nullptr)
        Rollback_DefineMockInput(Double_ToInt32(RValue_ToReal(&args[0])), args[1].obj);
}

void DefineFrameDelay(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Context().inputFrameDelay = Arg_GetInt32(args, 0);
    if (Context().session) Context().session->SetFrameDelay(Context().inputFrameDelay);
}

void DefineExtraLatency(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Context().extraNetworkLatency = Arg_GetInt32(args, 0);
    if (Context().session) Context().session->SetExtraLatency(Context().extraNetworkLatency);
}

// Sets the preferences of the new session's players from the local ones; false after raising.
bool HandDefaultPrefs(int32_t player, bool forPlayer) {
    RollbackContext& rollback = Context();
    if (!rollback.localPrefs.set) return true;
    const auto size = static_cast<int32_t>(rollback.localPrefs.size);
    const int32_t code = forPlayer ? rollback.session->SetPlayerPrefsFor(rollback.localPrefs.data, size, player)
                                   : rollback.session->SetPlayerPrefs(rollback.localPrefs.data, size);
    if (code == 0) return true;
    Code_RaiseError("rollback_create_game failed to set the default player preferences.");
    return false;
}

// A player's avatar sprite that memory refused: no session is made.
void AvatarsRefused() {
    Code_RaiseError("rollback_create_game could not make the players' avatar sprites.");
}

// Takes a new session back out of the context unless Keep is called: no session, the context's session
// fields (the ended flag among them) as they were, and none of the preferences its events stored. The
// parameters of an event it raised are dropped (the earlier ones were no root while it ran). Asks for no
// memory.
class SessionTakenBackUnlessKept {
  public:
    SessionTakenBackUnlessKept()
        : m_players(Context().numberOfPlayers), m_type(Context().sessionType),
          m_localPlayer(Context().localPlayer), m_eventParams(Context().eventParams),
          m_ended(Context().ended) {}
    ~SessionTakenBackUnlessKept() {
        if (m_kept) return;
        RollbackContext& rollback = Context();
        rollback.session.reset();
        rollback.sessionCreated = false;
        rollback.numberOfPlayers = m_players;
        rollback.sessionType = m_type;
        rollback.localPlayer = m_localPlayer;
        rollback.ended = m_ended;
        if (rollback.eventParams != m_eventParams) rollback.eventParams = nullptr;
        rollback.playerPrefs.clear();
    }
    SessionTakenBackUnlessKept(const SessionTakenBackUnlessKept&) = delete;
    SessionTakenBackUnlessKept& operator=(const SessionTakenBackUnlessKept&) = delete;
    void Keep() { m_kept = true; }

  private:
    int32_t m_players;
    int32_t m_type;
    int32_t m_localPlayer;
    QXObjectBase* m_eventParams;
    bool m_ended;
    bool m_kept = false;
};

void CreateGame(RValue*, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    // The arguments first: a conversion that runs script code (which may make a session) runs before
    // the session is looked at.
    const int32_t players = Arg_GetInt32(args, 0);
    const bool syncTest = !HasArg(argc, args, 1) || Arg_GetBool(args, 1);
    RollbackContext& rollback = Context();
    // The game's step and events run inside the session's back end: a new session would free it.
    if (rollback.session) {
        Code_RaiseError("rollback_create_game cannot be called while a session exists.");
        return;
    }
    if (players < 1 || players > 4) {
        Code_RaiseError("rollback_create_game, number of players set to %d but must be in the range 1 to 4.",
                        players);
        return;
    }
    const int32_t type = syncTest ? ROLLBACK_SYNC_TEST : players == 1 ? ROLLBACK_SINGLE_PLAYER : ROLLBACK_NETWORKED;
    if (type == ROLLBACK_NETWORKED) {
        Code_RaiseError("Multiplayer rollback is only supported in the varessetq target.");
        return;
    }
    auto* instance = dynamic_cast<CInstance*>(self);
    if (instance != nullptr && !(instance->flags & INSTANCE_MANAGED))
        DebugConsole().Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    std::string api = LaunchParameter("api_env");
    if (!Rollback_HasInputDefinition()) Rollback_SetDefaultInput();
    // The session and its players' infos are made aside. They are the context's while the default
    // preferences reach the game, and until the engine has entered managed mode they are taken back on
    // every exit: a refusal of memory on the way leaves no session and the rollback state as it was.
    auto session = std::make_unique<RollbackSession>();
    RollbackPlayerInfosAside infos;
    if (type == ROLLBACK_SYNC_TEST) {
        DebugConsole().Output("Starting in local synctest mode, all events will fire twice.\n");
        Rollback_StartSyncTestSession(session.get(), Rollback_Listener(), players, Rollback_GetInputSize(),
                                      rollback.manualStart, rollback.usePlayerPrefs);
        session->SetRandomInput(rollback.randomInput);
        for (int32_t i = 0; i < players; ++i) {
            if (!infos.Add(i, i != 0)) return AvatarsRefused();
            int32_t handle = 0;
            session->AddPlayer({i == 0 ? 0 : 1, i + 1}, &handle);
        }
    } else {
        DebugConsole().Output("Starting in single player mode.\n");
        Rollback_StartSinglePlayerSession(session.get(), Rollback_Listener(), rollback.manualStart,
                                          rollback.usePlayerPrefs);
        if (!infos.Add(0, false)) return AvatarsRefused();
        int32_t handle = 0;
        session->AddPlayer({0, 1}, &handle);
    }
    SessionTakenBackUnlessKept handed;
    rollback.numberOfPlayers = players;
    rollback.sessionType = type;
    rollback.localPlayer = 0;
    // A rollback_leave_game without a session marked an end that no frame step took up: the new session
    // starts afresh.
    rollback.ended = false;
    rollback.session = std::move(session);
    rollback.sessionCreated = true;
    infos.HandToContext();
    // The preference events run script code, which finds the session made and cannot make another.
    if (type == ROLLBACK_SYNC_TEST) {
        for (int32_t i = 0; i < players; ++i)
            if (!HandDefaultPrefs(i, true)) return;
    } else if (!HandDefaultPrefs(0, false)) {
        return;
    }
    EnterManagedMode();
    // Nothing from here on asks for memory.
    handed.Keep();
    infos.Settle();
    if (!api.empty()) g_apiHost.swap(api);
    const RollbackRunLink& run = Rollback_GetRunLink();
    if (run.setFrameHook != nullptr) run.setFrameHook(Rollback_FrameStep);
    if (type == ROLLBACK_SYNC_TEST) Collision_RollbackActive = true;
}

void JoinGame(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    EnterManagedMode();
    DebugConsole().Output("Warning: You can only join multiplayer games in the varessetq target.\n");
    RValue_ReplaceWithBool(result, false);
}

void StartGame(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    if (Context().session && !Context().running) Context().session->StartGame();
}

void LeaveGame(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    Run_IncludeManagedInstances();
    Instance_SetManagedMode(false);
    Context().ended = true;
    Context().running = false;
}

void GetInput(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Context().running) {
        Code_RaiseError("Do not read player input before the game has started. Call to rollback_get_input().");
        return;
    }
    const int32_t player = PlayerOf(self, argc, args, "rollback_get_input");
    Rollback_GetInput(result, player, Context().sessionType == ROLLBACK_SYNC_TEST);
}

void GetInfo(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Context().running) {
        Code_RaiseError("Do not read player info before the game has started. Call to rollback_get_info().");
        return;
    }
    Rollback_MakePlayerInfoStruct(PlayerOf(self, argc, args, "rollback_get_info"), result);
}

void UseRandomInput(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Context().randomInput = Arg_GetBool(args, 0);
    if (Context().session) Context().session->SetRandomInput(Context().randomInput);
}

void DisplayEvents(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    Context().displayEvents = HasArg(argc, args, 0) ? Arg_GetBool(args, 0) : true;
}

void SyncOnFrame(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    const bool synced = Context().session && Context().session->SyncOnFrame(0) == 0;
    RValue_ReplaceWithBool(result, synced);
}

bool Int64Answer(RValue* out, int64_t value) {
    RValue_FreeAndSetUndefined(out);
    out->v64 = value;
    out->kind = RVK_INT64;
    return true;
}

bool GV_CurrentFrame(QXObjectBase*, int32_t, RValue* out) {
    return Int64Answer(out, static_cast<int64_t>(Context().currentFrame));
}
bool GV_ConfirmedFrame(QXObjectBase*, int32_t, RValue* out) {
    return Int64Answer(out, Context().session ? Context().session->GetConfirmedFrame() : -1);
}
bool GV_EventId(QXObjectBase*, int32_t, RValue* out) {
    return Int64Answer(out, Context().eventId);
}
bool GV_EventParam(QXObjectBase*, int32_t, RValue* out) {
    RValue_FreeAndSetUndefined(out);
    if (Context().eventParams != nullptr) {
        out->obj = Context().eventParams;
        out->kind = RVK_OBJECT;
    }
    return true;
}
bool GV_GameRunning(QXObjectBase*, int32_t, RValue* out) {
    RValue_FreeAndSetUndefined(out);
    RValue_SetBool(out, Context().running);
    return true;
}
bool GV_ApiServer(QXObjectBase*, int32_t, RValue* out) {
    const std::string api = LaunchParameter("api_env");
    RValue_SetString(out, ("https://" + (api.empty() ? g_apiHost : api)).c_str());
    return true;
}

} // namespace

void Rollback_RegisterFunctions() {
    Function_Add("rollback_use_manual_start", UseManualStart, 0);
    Function_Add("rollback_use_late_join", UseLateJoin, 0);
    Function_Add("rollback_chat", Chat, 2);
    Function_Add("rollback_use_player_prefs", UsePlayerPrefs, 1);
    Function_Add("rollback_set_player_prefs", SetPlayerPrefs, 1);
    Function_Add("rollback_get_player_prefs", GetPlayerPrefs, 1);
    Function_Add("rollback_define_player", DefinePlayer, 1);
    Function_Add("rollback_define_input", DefineInput, 1);
    Function_Add("rollback_define_mock_input", DefineMockInput, 1);
    Function_Add("rollback_define_input_frame_delay", DefineFrameDelay, 1);
    Function_Add("rollback_define_extra_network_latency", DefineExtraLatency, 1);
    Function_Add("rollback_create_game", CreateGame, 1);
    Function_Add("rollback_join_game", JoinGame, 1);
    Function_Add("rollback_start_game", StartGame, 1);
    Function_Add("rollback_leave_game", LeaveGame, 1);
    Function_Add("rollback_get_input", GetInput, 1);
    Function_Add("rollback_get_info", GetInfo, 1);
    Function_Add("rollback_use_random_input", UseRandomInput, 1);
    Function_Add("rollback_display_events", DisplayEvents, 1);
    Function_Add("rollback_sync_on_frame", SyncOnFrame, 1);
}

void Rollback_RegisterVariables() {
    Variable_BuiltIn_Add("rollback_current_frame", GV_CurrentFrame, nullptr);
    Variable_BuiltIn_Add("rollback_confirmed_frame", GV_ConfirmedFrame, nullptr);
    Variable_BuiltIn_Add("rollback_event_id", GV_EventId, nullptr);
    Variable_BuiltIn_Add("rollback_event_param", GV_EventParam, nullptr);
    Variable_BuiltIn_Add("rollback_game_running", GV_GameRunning, nullptr);
    Variable_BuiltIn_Add("rollback_api_server", GV_ApiServer, nullptr);
}
