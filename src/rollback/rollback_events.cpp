/*
 * Turns a back end's event records into changes of the shared RollbackContext and then into script
 * events. Rollback_OnEvent updates the context, fills a parameter struct and hands it to
 * Rollback_RaiseEvent; the running and time-sync codes only change state that the frame step acts
 * on later. playerInstances maps players to instance ids, -1 until Rollback_CreatePlayerObjects
 * makes the instance, while playerInfos and playerPrefs supply the members set on it.
 * RollbackPlayerInfosAside fills playerInfos as a transaction of Add, HandToContext and Settle,
 * and its destructor undoes what was not settled.
 */
#include "rollback/rollback_events.h"

#include "rollback/rollback_context.h"
#include "rollback/rollback_event.h"
#include "rollback/rollback_input.h"
#include "rollback/snapshot/rollback_prefs.h"
#include "rollback/snapshot/rollback_struct.h"

#include "base/console/console.h"
#include "base/time/game_clock.h"
#include "base/numbers/math_util.h"
#include "base/numbers/random.h"
#include "base/time/timing.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "instance/instances/instance_flags.h"
#include "instance/instances/object.h"
#include "instance/collision/collision_queries.h"
#include "instance/saving/managed_mode.h"
#include "instance/instances/room_instances.h"
#include "gfx/texture/texture.h"
#include "room/layers/layer_manager.h"
#include "room/room.h"
#include "room/room_start.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/gc/gc_roots.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/qx_object.h"
#include "instance/instances/run_pending.h"
#include "sprite/sprite.h"
#include "sprite/sprite_circle_frame.h"
#include "sprite/sprite_table.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

QXObjectBase* NewStruct() {
    RValue made{};
    return Rollback_NewStruct(&made);
}

// A text of at most limit bytes starting at bytes, ending at its first NUL or at the limit.
std::string TextAt(const uint8_t* bytes, size_t limit) {
    // A NUL at byte 2 gives a length of 2. With no NUL inside the limit memchr answers null and
    // exactly limit bytes are taken, so an unterminated text is not read past its field.
    const void* end = std::memchr(bytes, 0, limit);
    return {reinterpret_cast<const char*>(bytes),
            end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes) : limit};
}

// The error text of a session event: it starts offset bytes into the record and runs on through the
// later fields up to its NUL or the record's end.
std::string RecordText(const RollbackEvent& event, size_t offset) {
    // Three 4-byte integers and the 804-byte payload put the end at 816. A text starting at first,
    // offset 4, therefore has 812 bytes to find its NUL in.
    constexpr size_t kEnd = offsetof(RollbackEvent, payload) + sizeof RollbackEvent::payload;
    return TextAt(reinterpret_cast<const uint8_t*>(&event) + offset, kEnd - offset);
}

// The members of a player's info, set on a struct or a player instance.
void SetInfoMembers(QXObjectBase* target, int32_t player, const char* missingFormat) {
    RollbackContext& rollback = Rollback_Context();
    const auto found = rollback.playerInfos.find(player);
    // A missing record is normal for a lone player or a sync test, which get a made-up name such
    // as "local player 0"; in other sessions it raises the caller's text. If that raise returns,
    // the remaining members still get their defaults, but player_name is not set.
    if (found == rollback.playerInfos.end()) {
        if (rollback.numberOfPlayers == 1 || rollback.sessionType == ROLLBACK_SYNC_TEST)
            target->AddString("player_name", ("local player " + std::to_string(player)).c_str(), 0);
        else
            Code_RaiseError(missingFormat, player);
        target->AddString("player_avatar_url", "", 0);
        target->AddReal("player_avatar_sprite", 0, 0);
        target->AddString("player_type", "User", 0);
        target->AddString("player_user_id", "", 0);
        return;
    }
    const RollbackPlayerInfo& info = found->second;
    target->AddString("player_name", info.name.c_str(), 0);
    target->AddString("player_avatar_url", info.avatarUrl.c_str(), 0);
    target->AddReal("player_avatar_sprite", info.avatarSprite, 0);
    target->AddString("player_type", info.guest ? "Guest" : "User", 0);
    target->AddString("player_user_id", info.userId.c_str(), 0);
}

// Only flags the end and leaves the session object alone, since this runs from a call the back end
// made. Rollback_FrameStep sees the flag at its next start and does the reset there.
void Ended() {
    RollbackContext& rollback = Rollback_Context();
    rollback.ended = true;
    rollback.running = false;
}

// Relies on localPlayer and numberOfPlayers being set already. In a sync test all players are on
// this machine and get an entry; otherwise only the local one does, the remote ones getting theirs
// from their connected events. emplace keeps an entry that already exists.
void Running() {
    RollbackContext& rollback = Rollback_Context();
    if (rollback.sessionType == ROLLBACK_SYNC_TEST) {
        for (int32_t i = 0; i < rollback.numberOfPlayers; ++i) rollback.playerInstances.emplace(i, -1);
    } else {
        rollback.playerInstances.emplace(rollback.localPlayer, -1);
    }
    // The players' input blocks first: a session whose blocks memory refused is not running.
    Rollback_PrepareInputBuffers(rollback.numberOfPlayers);
    rollback.running = true;
    // The frame counts, the seed and the managed instances' images start from fixed values,
    // because machines that simulate the same inputs agree only if they also begin alike.
    rollback.currentFrame = 0;
    Run_FrameNumber = 0;
    Random_SetSeed(0);
    // Without a room there are no images to rewind, but the session is already marked running by
    // now.
    if (Room_Current == nullptr) return;
    for (CInstance* instance = Room_Current->active.head; instance != nullptr; instance = instance->roomNext)
        if ((instance->flags & INSTANCE_MANAGED) && !(instance->flags & (INSTANCE_DEAD | INSTANCE_MARKED)))
            instance->image_index = 0;
}

// Destroys the player's instance, if one was made and can still be found, and drops the map entry
// in any case. The info record stays with its new state, so the player can still be asked about.
void Disconnected(int32_t player) {
    RollbackContext& rollback = Rollback_Context();
    const auto found = rollback.playerInstances.find(player);
    if (found != rollback.playerInstances.end()) {
        if (found->second != -1) {
            if (CInstance* instance = CInstance::Find(found->second))
                Instance_DestroyTarget(instance, instance, instance->id, true, true);
        }
        rollback.playerInstances.erase(found);
    }
    Rollback_SetConnectionState(player, "DISCONNECTED");
}

// False when memory for the value was refused: the earlier preferences are kept and no event is raised.
bool Preferences(const RollbackEvent& event, QXObjectBase* params) {
    RollbackContext& rollback = Rollback_Context();
    RollbackPlayerPrefs prefs;
    const int32_t size = event.second;
    // The size comes with the event, so it is checked before it drives the copy: 800 bytes pass,
    // 801 or a negative size raise.
    if (size < 0 || size > kRollbackPrefsBytes) {
        Code_RaiseError("Preferences of player %d hold %d bytes, more than a preferences record.", event.first, size);
        return true;
    }
    std::memcpy(prefs.data, event.payload, static_cast<size_t>(size));
    prefs.size = static_cast<uint32_t>(size);
    prefs.set = true;
    RValue value{};
    RValue_SetUndefined(&value);
    if (!Rollback_DeserializePrefs(prefs, &value)) return false;
    params->AddRValue("preferences", &value, 0);
    RValue_FreeAndSetUndefined(&value);
    params->AddInt("player_id", event.first, 0);
    // Stored only after the deserializing succeeded, which is what keeps the earlier preferences
    // when it fails.
    rollback.playerPrefs[event.first] = prefs;
    return true;
}

// The last event's parameters stay readable through rollback_event_param until the next event.
void CollectRoots(GCGeneration& record) {
    // Null before the first event and again after Rollback_ResetSession, when there is nothing to
    // keep alive.
    if (Rollback_Context().eventParams != nullptr) record.AddRoot(Rollback_Context().eventParams);
}

} // namespace

RollbackPlayerInfosAside::RollbackPlayerInfosAside() : m_textures(GR_Texture_Count()) {}

// Undoes in the reverse order of making: handed records leave the context first, so none is left
// naming a removed sprite, then the sprites go from last to first, then the texture slots. Handing
// over does not empty m_avatars; only Settle does, and after it both lists are empty and nothing
// is undone.
RollbackPlayerInfosAside::~RollbackPlayerInfosAside() {
    for (const int32_t player : m_handed)
        Rollback_Context().playerInfos.erase(player);
    if (m_avatars.empty()) return;
    for (auto avatar = m_avatars.rbegin(); avatar != m_avatars.rend(); ++avatar)
        Sprite_RemoveLast(*avatar);
    GR_Texture_TrimTo(m_textures);
}

bool RollbackPlayerInfosAside::Add(int32_t player, bool guest) {
    RollbackPlayerInfo made;
    made.name = "player " + std::to_string(player);
    made.connectionState = "JOINED";
    made.guest = guest;
    // Room for the avatar's entry first: once the sprite is made, nothing may refuse before it is noted.
    m_avatars.reserve(m_avatars.size() + 1);
    // m_handed gets its room here as well, one entry per avatar, so that HandToContext can push to
    // it without allocating.
    m_handed.reserve(m_avatars.size() + 1);
    made.avatarSprite = Sprite_AddEmpty();
    if (made.avatarSprite < 0) return false;
    m_avatars.push_back(made.avatarSprite);
    if (Sprite_AddCircleFrame(made.avatarSprite) < 0) return false;
    // Stored as the last step, so a player whose sprite or frame was refused has no record to hand
    // over.
    m_infos[player] = std::move(made);
    return true;
}

void RollbackPlayerInfosAside::HandToContext() {
    std::map<int32_t, RollbackPlayerInfo>& infos = Rollback_Context().playerInfos;
    for (const auto& [player, info] : m_infos) {
        // merge skips keys the target already holds, so an older record for the same player has to
        // go first or it would win over the new one.
        infos.erase(player);
        m_handed.push_back(player);
    }
    // Moves the records themselves: no copy is made.
    infos.merge(m_infos);
}

// The struct is made before the range check, so a caller still holds an empty struct if the raise
// returns. With two players, 0 and 1 are accepted and 2 raises.
void Rollback_MakePlayerInfoStruct(int32_t player, RValue* out) {
    RValue_FreeAndSetUndefined(out);
    Rollback_NewStruct(out);
    if (player < 0 || player >= Rollback_Context().numberOfPlayers) {
        Code_RaiseError("Info player_id %d is out of range.", player);
        return;
    }
    SetInfoMembers(out->obj, player, "Failed to get user info for player_id %d.");
}

// A player without an info record is ignored; no record is created just to hold a state.
void Rollback_SetConnectionState(int32_t player, const char* state) {
    RollbackContext& rollback = Rollback_Context();
    const auto found = rollback.playerInfos.find(player);
    if (found != rollback.playerInfos.end()) found->second.connectionState = state;
}

// Makes the instances in two passes, first choosing the players and then building each one. The
// count printed is that of all players in the session, not of the instances about to be made.
void Rollback_CreatePlayerObjects() {
    RollbackContext& rollback = Rollback_Context();
    DebugConsole().Output("Creating %d player objects in room.\n", static_cast<int32_t>(rollback.playerInstances.size()));
    if (rollback.playerObject == -1) {
        DebugConsole().Output("If player objects are created manually, make sure they are managed or multiplayer "
                              "may not work correctly.\n");
        return;
    }
    if (!Object_Exists(rollback.playerObject)) {
        DebugConsole().Output("Could not find the provided player object: %d.\n", rollback.playerObject);
        return;
    }
    CRoom* room = Run_GetCurrentRoom();
    // The players' Create events run script code, which may destroy the layer or change the players:
    // the players are listed first, and the layer is found again for each.
    const auto playerLayer = [&]() -> CLayer* {
        return room != nullptr ? CLayerManager::GetLayerFromName(room, rollback.playerLayerName.empty()
                                                                           ? "Instances"
                                                                           : rollback.playerLayerName.c_str())
                               : nullptr;
    };
    static constexpr const char* kNoLayer = "Could not get the layer to create players. You should pass layer name "
                                           "to the rollback_define_player function or create Instances layer.";
    // Checked once before any instance exists, so a missing layer is reported without leaving some
    // players made and others not.
    if (playerLayer() == nullptr) return Code_RaiseError("%s", kNoLayer);
    std::vector<int32_t> players;
    // An empty playersNeedingObjects means everyone. With players 0, 1 and 2 in the session and
    // only 2 in the set, just player 2 gets an instance.
    for (const auto& [player, instanceId] : rollback.playerInstances)
        if (rollback.playersNeedingObjects.empty() || rollback.playersNeedingObjects.count(player) != 0)
            players.push_back(player);
    for (const int32_t player : players) {
        CLayer* layer = playerLayer();
        if (layer == nullptr) return Code_RaiseError("%s", kNoLayer);
        // Looked up again by number, since an earlier player's Create event may have removed this
        // one from the map.
        const auto entry = rollback.playerInstances.find(player);
        if (entry == rollback.playerInstances.end()) continue;
        CInstance* instance = room->AddInstanceOnLayer(0, 0, layer, rollback.playerObject);
        if (instance == nullptr) continue;
        if (!(instance->flags & INSTANCE_MANAGED))
            Code_RaiseError("Player objects must be managed when running multiplayer games.");
        // The id and the player members are set before the events below, so the instance's own
        // PreCreate and Create code can already read them.
        entry->second = instance->id;
        SetInfoMembers(instance, player, "Failed to get user info for player_id %d.");
        instance->AddInt("player_id", player, 0);
        instance->AddBool("player_local", player == rollback.localPlayer ? 1 : 0, 0);
        RValue prefs{};
        RValue_SetUndefined(&prefs);
        // player_prefs is added in either case and stays undefined for a player with no stored
        // preferences, so scripts can test it without the member being absent.
        const auto found = rollback.playerPrefs.find(player);
        if (found != rollback.playerPrefs.end() && found->second.set) Rollback_DeserializePrefs(found->second, &prefs);
        instance->AddRValue("player_prefs", &prefs, 0);
        RValue_FreeAndSetUndefined(&prefs);
        Event_Perform(instance, instance, EVENT_PRECREATE, 0);
        Event_Perform(instance, instance, EVENT_CREATE, 0);
        instance->flags |= INSTANCE_CREATED;
    }
    // Emptied so that the next call without newly joined players, such as the one after a room
    // change, serves everyone again.
    rollback.playersNeedingObjects.clear();
}

// The id and parameters go into the context before the event is performed, because handlers read
// them from there. The root source is registered first, so the struct is known to the collector
// once stored.
void Rollback_RaiseEvent(int32_t code, QXObjectBase* params, int32_t otherEvent) {
    RollbackContext& rollback = Rollback_Context();
    GC_AddRootSource(CollectRoots);
    rollback.eventId = code;
    rollback.eventParams = params;
    Event_PerformAll(EVENT_OTHER, otherEvent);
}

// Uses event id 0, which no session code has. Rollback_FrameStep passes true once per session;
// Rollback_AdvanceFrame passes false after a room change.
void Rollback_RaiseStartEvent(bool firstStart) {
    RollbackContext& rollback = Rollback_Context();
    QXObjectBase* params = NewStruct();
    params->AddInt("num_players", rollback.numberOfPlayers, 0);
    params->AddInt("player_id", rollback.localPlayer, 0);
    params->AddBool("first_start", firstStart ? 1 : 0, 0);
    Rollback_RaiseEvent(0, params, kRollbackStartEvent);
}

// The meaning of first and second depends on the code, so player is a player number only in the
// cases that use it as one. Cases that break raise the session event; those that return do not.
bool Rollback_OnEvent(const RollbackEvent& event) {
    RollbackContext& rollback = Rollback_Context();
    QXObjectBase* params = NewStruct();
    const int32_t player = event.first;
    switch (event.code) {
    case ROLLBACK_EVENT_CONNECTED:
        DebugConsole().Output("Connected to player %d.\n", player);
        params->AddInt("player_id", player, 0);
        // Enters the player with no instance yet; Rollback_CreatePlayerObjects considers only
        // players found in this map.
        rollback.playerInstances.emplace(player, -1);
        break;
    case ROLLBACK_EVENT_SYNCHRONIZING: {
        // The total travels in the first four payload bytes and is copied out, since a byte array
        // cannot be read through an int32_t pointer.
        int32_t total = 0;
        std::memcpy(&total, event.payload, sizeof total);
        // Printed for count 1 only, where 100 / total is the progress made: a total of 5 gives
        // 20%. The zero test guards the division.
        if (event.second == 1 && total != 0)
            DebugConsole().Output("Synchronizing with player %d, progress: %d%%\n", player, 100 / total);
        params->AddInt("player_id", player, 0);
        params->AddInt("count", event.second, 0);
        params->AddInt("total", total, 0);
        break;
    }
    case ROLLBACK_EVENT_SYNCHRONIZED:
        DebugConsole().Output("Synchronized with player %d.\n", player);
        params->AddInt("player_id", player, 0);
        break;
    case ROLLBACK_EVENT_RUNNING:
        DebugConsole().Output("Game is running! You are player %u.\n", static_cast<uint32_t>(rollback.localPlayer));
        // No session event here: the next step in Rollback_FrameStep finds running set and raises
        // the start event instead.
        Running();
        return true;
    case ROLLBACK_EVENT_DISCONNECTED:
        DebugConsole().Output("Disconnected from player %u.\n", static_cast<uint32_t>(player));
        params->AddInt("player_id", player, 0);
        // Done before the event is raised, so handlers find the player's instance destroyed and
        // its state already "DISCONNECTED".
        Disconnected(player);
        break;
    // Here first is a number of frames to wait, not a player. Three frames at 60 fps give 3 *
    // 1000000 / 60 = 50000 microseconds from now, and Rollback_FrameStep holds the game until
    // then. An fps of 0 or less sets no deadline.
    case ROLLBACK_EVENT_TIME_SYNC: {
        const double fps = GameClock_GetFps();
        if (fps > 0)
            rollback.timeSyncDeadline =
                Math_AddSaturated(Timing_GetMicroseconds(),
                                  Math_DoubleToInt64(static_cast<double>(player) * 1000000.0 / fps));
        return true;
    }
    case ROLLBACK_EVENT_INTERRUPTED:
        DebugConsole().Output("Connection to player %u interrupted, timeout: %d\n", static_cast<uint32_t>(player),
                              event.second);
        params->AddInt("player_id", player, 0);
        params->AddInt("timeout", event.second, 0);
        Rollback_SetConnectionState(player, "INTERRUPTED");
        break;
    case ROLLBACK_EVENT_RESUMED:
        DebugConsole().Output("Connection to player %u resumed.\n", static_cast<uint32_t>(player));
        params->AddInt("player_id", player, 0);
        Rollback_SetConnectionState(player, "RESUMED");
        break;
    case ROLLBACK_EVENT_GAME_FULL:
        DebugConsole().Output("Game is full!\n");
        Ended();
        break;
    case ROLLBACK_EVENT_SERVER_PLAYER:
        DebugConsole().Output("Server says you are player %d of total %d players.\n", player, event.second);
        params->AddInt("player_id", player, 0);
        params->AddInt("num_players", event.second, 0);
        Random_SetSeed(0);
        // Running later reads these two to enter the local player and size the input buffers, so
        // this event has to come before the running one.
        rollback.localPlayer = player;
        rollback.numberOfPlayers = event.second;
        rollback.connected = true;
        // The delay, latency and preferences kept in the context are passed to the session at this
        // point, the preferences only when they are enabled and set.
        if (rollback.session) {
            rollback.session->SetFrameDelay(rollback.inputFrameDelay);
            rollback.session->SetExtraLatency(rollback.extraNetworkLatency);
            if (rollback.usePlayerPrefs && rollback.localPrefs.set)
                rollback.session->SetPlayerPrefs(rollback.localPrefs.data, static_cast<int32_t>(rollback.localPrefs.size));
        }
        break;
    case ROLLBACK_EVENT_CLIENT_UNSUPPORTED:
        DebugConsole().Output("Client version unsupported\n");
        Ended();
        break;
    case ROLLBACK_EVENT_PROTOCOL_UNSUPPORTED:
        // The text begins at the second byte of first, leaving the byte before it out of the
        // message.
        DebugConsole().Output("Unsupported protocol version. Error: %s\n",
                              RecordText(event, offsetof(RollbackEvent, first) + 1).c_str());
        Ended();
        break;
    case ROLLBACK_EVENT_GAME_ENDED:
        // The text begins at first itself, so that field holds characters here and no number.
        DebugConsole().Output("The game has ended. Error: %s\n",
                              RecordText(event, offsetof(RollbackEvent, first)).c_str());
        Run_IncludeManagedInstances();
        Instance_SetManagedMode(false);
        Ended();
        break;
    case ROLLBACK_EVENT_CHAT: {
        // A second of -1 addresses everyone, any other value one player; the text is cut at 128
        // bytes if it has no NUL.
        const std::string message = TextAt(event.payload, kRollbackChatBytes);
        if (event.second == -1)
            DebugConsole().Output("Received chat message from player %d to everyone: \"%s\".\n", player,
                                  message.c_str());
        else
            DebugConsole().Output("Received chat message from player %d to %d: \"%s\".\n", player, event.second,
                                  message.c_str());
        params->AddString("message", message.c_str(), 0);
        params->AddInt("from", player, 0);
        params->AddInt("to", event.second, 0);
        break;
    }
    case ROLLBACK_EVENT_PREFERENCES:
        DebugConsole().Output("Preferences set for player %d.\n", player);
        // Returning here skips the raise below, so scripts never see a preferences event whose
        // value could not be built.
        if (!Preferences(event, params)) return false;
        break;
    case ROLLBACK_EVENT_LATENCY:
        DebugConsole().Output("Latency too high, not allowed to join game.\n");
        Ended();
        break;
    case ROLLBACK_EVENT_PLAYER_JOINED:
        // Only noted here; Rollback_AdvanceFrame makes the instance after a simulated frame,
        // provided the player is also in playerInstances.
        rollback.playersNeedingObjects.insert(player);
        break;
    // An unknown code still reaches scripts, with its id and an empty struct.
    default:
        break;
    }
    Rollback_RaiseEvent(event.code, params, kRollbackSessionEvent);
    return true;
}

// Before the start, each player in the session needs an info record and an avatar larger than 1 by
// 1; a 32 by 1 sprite passes, because both sides must be 1 to fail. With no players entered the
// answer is true.
bool Rollback_PlayersReady() {
    RollbackContext& rollback = Rollback_Context();
    if (rollback.running) return true;
    for (const auto& [player, instance] : rollback.playerInstances) {
        const auto found = rollback.playerInfos.find(player);
        if (found == rollback.playerInfos.end()) return false;
        const CSprite* sprite = Sprite_Get(found->second.avatarSprite);
        if (sprite == nullptr || (sprite->width == 1 && sprite->height == 1)) return false;
    }
    return true;
}
