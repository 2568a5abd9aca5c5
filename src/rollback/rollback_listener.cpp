/*
 * Connects the session's back end to the engine by passing each callback to a free function or to
 * the memory manager. The listener keeps no state of its own, so results and buffers pass straight
 * through. Saving, loading and frame stepping report the callee's answer, while logging and
 * comparing return fixed ones.
 */
#include "rollback/rollback_listener.h"

#include "rollback/rollback_context.h"
#include "rollback/rollback_events.h"
#include "rollback/rollback_frame_step.h"
#include "rollback/snapshot/rollback_snapshot.h"
#include "rollback/snapshot/rollback_state_print.h"

#include "base/memory/memory_manager.h"

namespace Rollback {

bool KVSessionListener::SaveGameState(uint8_t** buffer, int32_t* length, int32_t** instances, int32_t* instanceCount) {
    return Rollback_SaveGameState(buffer, length, instances, instanceCount);
}

bool KVSessionListener::CompressState(const uint8_t* buffer, int32_t length, uint8_t** out, int32_t* outLength) {
    return Rollback_CompressState(buffer, length, out, outLength);
}

bool KVSessionListener::LoadGameState(const uint8_t* buffer, int32_t length, const int32_t* instances,
                                      int32_t instanceCount) {
    return Rollback_LoadGameState(buffer, length, instances, instanceCount);
}

bool KVSessionListener::DecompressState(const uint8_t* buffer, int32_t length, uint8_t** out, int32_t* outLength) {
    return Rollback_DecompressState(buffer, length, out, outLength);
}

// The file name is ignored.
bool KVSessionListener::LogGameState(const char*, const uint8_t* buffer, int32_t length) {
    Rollback_LogGameState(buffer, length);
    return false;
}

// The answer is true even when the states differ, so it cannot serve as an equality test.
bool KVSessionListener::CompareStates(const uint8_t* first, int32_t firstLength, const uint8_t* second,
                                      int32_t secondLength) {
    Rollback_DiffStates(first, firstLength, second, secondLength);
    return true;
}

// A size of zero or less asks for one byte, so the memory manager is never given an empty request.
// The buffer goes back through FreeBuffer.
void* KVSessionListener::AllocBuffer(int32_t size) {
    return MemoryManager_Alloc(static_cast<size_t>(size > 0 ? size : 1), __FILE__, __LINE__, false);
}

void KVSessionListener::FreeBuffer(void* buffer) {
    MemoryManager_Free(buffer);
}

bool KVSessionListener::AdvanceFrame() {
    return Rollback_AdvanceFrame();
}

bool KVSessionListener::OnEvent(const RollbackEvent& event) {
    return Rollback_OnEvent(event);
}

bool KVSessionListener::PlayersReady() {
    return Rollback_PlayersReady();
}

} // namespace Rollback

// Points into the rollback context, which owns the listener; callers must not delete it.
Rollback::KVSessionListener* Rollback_Listener() {
    return &Rollback_Context().listener;
}
