// The engine's session listener: the one in the rollback context serves every session. It saves,
// loads, logs and compares snapshots, hands out memory-manager buffers, advances the game a frame and
// takes the session's events.
#pragma once

#include "rollback/session_listener.h"

namespace Rollback {

class KVSessionListener final : public SessionListener {
  public:
    bool SaveGameState(uint8_t** buffer, int32_t* length, int32_t** instances, int32_t* instanceCount) override;
    bool CompressState(const uint8_t* buffer, int32_t length, uint8_t** out, int32_t* outLength) override;
    bool LoadGameState(const uint8_t* buffer, int32_t length, const int32_t* instances, int32_t instanceCount) override;
    bool DecompressState(const uint8_t* buffer, int32_t length, uint8_t** out, int32_t* outLength) override;
    // Writes the summary and a hex dump to the debug console; answers false.
    bool LogGameState(const char* fileName, const uint8_t* buffer, int32_t length) override;
    // Writes the comparison to the debug console; answers true.
    bool CompareStates(const uint8_t* first, int32_t firstLength, const uint8_t* second,
                       int32_t secondLength) override;
    void* AllocBuffer(int32_t size) override;
    void FreeBuffer(void* buffer) override;
    bool AdvanceFrame() override;
    bool OnEvent(const RollbackEvent& event) override;
    bool PlayersReady() override;
};

} // namespace Rollback

Rollback::KVSessionListener* Rollback_Listener();
