// A session listener for back-end tests: its game state is a byte vector the test changes, saved and
// loaded by value; AdvanceFrame runs a function the test gives; events and calls are recorded.
#pragma once

#include "rollback/rollback_event.h"
#include "rollback/session_listener.h"

#include "base/memory/memory_manager.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Stands in for the game behind a back end. Saving and loading really copy the state, while
// logging and comparing just record that they were called.
class FakeListener : public SessionListener {
  public:
    std::vector<uint8_t> state;
    std::vector<std::vector<uint8_t>> loads;
    std::vector<std::string> logs;
    int32_t compares = 0;
    // Allocations minus frees, so a test can tell whether a back end gave its buffers back.
    int32_t liveBuffers = 0;
    // Must hold a callable, since calling an empty std::function throws. A test may replace it
    // between frames.
    std::function<bool()> advance = [] { return true; };
    std::vector<int32_t> events;
    RollbackEvent lastEvent;

    // Saves served before one is refused (as when memory is refused), then -1: none refused.
    int32_t refuseSaveAfter = -1;

    bool SaveGameState(uint8_t** buffer, int32_t* length, int32_t** instances, int32_t* count) override {
        // The refusal comes before any allocation, so liveBuffers is unchanged, and it happens
        // once. With a value of 1, the first save succeeds and leaves 0, the second is refused and
        // resets to -1, and later ones succeed.
        if (refuseSaveAfter == 0) {
            refuseSaveAfter = -1;
            return false;
        }
        if (refuseSaveAfter > 0) --refuseSaveAfter;
        *buffer = static_cast<uint8_t*>(AllocBuffer(static_cast<int32_t>(state.size()) + 1));
        // The buffer has one byte more than the state, so an empty state still asks for a non-zero
        // size; the reported length leaves that byte out.
        if (!state.empty()) std::memcpy(*buffer, state.data(), state.size());
        *length = static_cast<int32_t>(state.size());
        *instances = static_cast<int32_t*>(AllocBuffer(4));
        **instances = 0;
        *count = 1;
        return true;
    }
    bool CompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
    bool LoadGameState(const uint8_t* buffer, int32_t length, const int32_t*, int32_t) override {
        state.assign(buffer, buffer + length);
        loads.push_back(state);
        return true;
    }
    bool DecompressState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
    bool LogGameState(const char* name, const uint8_t*, int32_t) override {
        logs.push_back(name);
        return true;
    }
    bool CompareStates(const uint8_t*, int32_t, const uint8_t*, int32_t) override {
        // Does not look at the states: the count shows that a back end asked for a comparison.
        ++compares;
        return true;
    }
    void* AllocBuffer(int32_t size) override {
        ++liveBuffers;
        return MemoryManager_Alloc(static_cast<size_t>(size), __FILE__, __LINE__, true);
    }
    void FreeBuffer(void* buffer) override {
        --liveBuffers;
        MemoryManager_Free(buffer);
    }
    bool AdvanceFrame() override { return advance(); }
    bool OnEvent(const RollbackEvent& event) override {
        events.push_back(event.code);
        lastEvent = event;
        return true;
    }
    bool PlayersReady() override { return true; }
};
