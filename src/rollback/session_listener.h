// The interface through which a rollback back end reaches the engine: it saves, loads, logs and
// compares game states, allocates the buffers it hands back, advances the game one frame and reports
// the session's events. Buffers the listener hands out come from the memory manager and go back
// through FreeBuffer.
#pragma once

#include <cstdint>

struct RollbackEvent;

class SessionListener {
  public:
    virtual bool SaveGameState(uint8_t** buffer, int32_t* length, int32_t** instances,
                               int32_t* instanceCount) = 0;
    virtual bool CompressState(const uint8_t* buffer, int32_t length, uint8_t** out, int32_t* outLength) = 0;
    virtual bool LoadGameState(const uint8_t* buffer, int32_t length, const int32_t* instances,
                               int32_t instanceCount) = 0;
    virtual bool DecompressState(const uint8_t* buffer, int32_t length, uint8_t** out,
                                 int32_t* outLength) = 0;
    virtual bool LogGameState(const char* fileName, const uint8_t* buffer, int32_t length) = 0;
    virtual bool CompareStates(const uint8_t* first, int32_t firstLength, const uint8_t* second,
                               int32_t secondLength) = 0;
    virtual void* AllocBuffer(int32_t size) = 0;
    virtual void FreeBuffer(void* buffer) = 0;
    virtual bool AdvanceFrame() = 0;
    virtual bool OnEvent(const RollbackEvent& event) = 0;
    virtual bool PlayersReady() = 0;
    virtual ~SessionListener() = default;
};
