// The record a rollback back end reports a session event with: the code, two parameters (the player
// number for most codes) and a payload holding a text of up to 128 bytes or preferences data of up to
// 800 bytes.
#pragma once

#include <cstdint>

constexpr int32_t kRollbackPayloadBytes = 804;
constexpr int32_t kRollbackChatBytes = 128;
constexpr int32_t kRollbackPrefsBytes = 800;

struct RollbackEvent {
    int32_t code = 0;
    int32_t first = 0;
    int32_t second = 0;
    uint8_t payload[kRollbackPayloadBytes] = {};
};

// Session event codes.
enum : int32_t {
    ROLLBACK_EVENT_CONNECTED = 1000,
    ROLLBACK_EVENT_SYNCHRONIZING = 1001,
    ROLLBACK_EVENT_SYNCHRONIZED = 1002,
    ROLLBACK_EVENT_RUNNING = 1003,
    ROLLBACK_EVENT_DISCONNECTED = 1004,
    ROLLBACK_EVENT_TIME_SYNC = 1005,
    ROLLBACK_EVENT_INTERRUPTED = 1006,
    ROLLBACK_EVENT_RESUMED = 1007,
    ROLLBACK_EVENT_GAME_FULL = 1008,
    ROLLBACK_EVENT_SERVER_PLAYER = 1009,
    ROLLBACK_EVENT_CLIENT_UNSUPPORTED = 1010,
    ROLLBACK_EVENT_PROTOCOL_UNSUPPORTED = 1011,
    ROLLBACK_EVENT_GAME_ENDED = 1012,
    ROLLBACK_EVENT_CHAT = 1013,
    ROLLBACK_EVENT_PREFERENCES = 1014,
    ROLLBACK_EVENT_LATENCY = 1015,
    ROLLBACK_EVENT_PLAYER_JOINED = 1016,
};
