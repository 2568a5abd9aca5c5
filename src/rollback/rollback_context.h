// The one record of a rollback session's state on the engine side, alive for the whole process.
#pragma once

#include "base/numbers/random.h"
#include "rollback/rollback_listener.h"
#include "rollback/rollback_session.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

class QXObjectBase;

// A player's preferences: one script value as the snapshot value encoding writes it.
struct RollbackPlayerPrefs {
    static constexpr uint32_t kCapacity = 800;
    uint32_t size = 0;
    bool set = false;
    uint8_t data[kCapacity] = {};
};

struct RollbackPlayerInfo {
    std::string name;
    std::string avatarUrl;
    int32_t avatarSprite = -1;
    std::string connectionState;
    bool guest = false;
    std::string userId;
};

enum RollbackSessionType : int32_t {
    ROLLBACK_SINGLE_PLAYER = 0,
    ROLLBACK_SYNC_TEST = 1,
    ROLLBACK_NETWORKED = 2,
    ROLLBACK_NO_SESSION = 3,
};

struct RollbackContext {
    bool playerObjectsPending = true;
    bool firstStartDone = false;
    bool sessionCreated = false;
    bool ended = false;
    bool connected = false;
    bool running = false;
    int32_t numberOfPlayers = 0;
    std::map<int32_t, int32_t> playerInstances; // player number -> instance id, -1 while none
    std::map<int32_t, RollbackPlayerInfo> playerInfos;
    int32_t localPlayer = -1;
    int32_t inputFrameDelay = 0;
    int32_t extraNetworkLatency = 0;
    int32_t playerObject = -1;
    std::string playerLayerName;
    std::unordered_set<int32_t> playersNeedingObjects;
    int32_t sessionType = ROLLBACK_NO_SESSION;
    bool displayEvents = true;
    bool randomInput = true;
    bool manualStart = false;
    bool lateJoin = false;
    bool usePlayerPrefs = false;
    RollbackPlayerPrefs localPrefs;
    std::map<int32_t, RollbackPlayerPrefs> playerPrefs;
    uint64_t currentFrame = 0;
    int32_t eventId = 0;
    QXObjectBase* eventParams = nullptr;
    // Declared before the session, which frees its saved states through it when the context goes at
    // exit.
    Rollback::KVSessionListener listener;
    std::unique_ptr<RollbackSession> session;
    int64_t timeSyncDeadline = 0;
    RandomState gameRandom{};
};

RollbackContext& Rollback_Context();
