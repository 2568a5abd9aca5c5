// game_save, game_save_buffer, game_load and game_load_buffer: the saved state written to a file or a
// buffer, and the one queued load that the frame applies at the start of the next step.
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "input/input_access.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_saved_values.h"
#include "io/buffer/buffer_table.h"
#include "room/game_state/game_state.h"
#include "room/game_state/game_state_hooks.h"
#include "room/game_state/game_state_records.h"
#include "runtime/state/debug_event_log.h"
#include "storage/load_save.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

constexpr int32_t kSaveBufferSize = 131072;
constexpr int32_t kNone = -1;

GameStateHooks s_hooks;

// The queued buffer's index and serial (the game may delete its buffer meanwhile, and make another that
// takes the index), and whether the queue made it.
struct LoadQueue {
    int32_t index = kNone;
    bool owned = false;
    uint64_t serial = 0;
};
LoadQueue s_queue;

// Saves and loads are debugger events of games that log them (the newer format with the debugger on).
void LogEvent(const char* text) {
    if (Debug_EventsOn()) Debug_LogEvent(2, "%s", text);
}

// The file's bytes, from the save area first, then the game's folder; null when neither reads (also when
// memory for its path is refused muted).
uint8_t* ReadStateFile(const char* name, uint32_t* size) {
    try {
        if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
        if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, size);
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

// Puts count bytes of a state written aside into the buffer from at, where its typed writes would have
// put them: a grow buffer doubles until they fit, a wrap buffer wraps (its phase advancing by the laps)
// and other kinds take them only when they fit. False, with the buffer as it was, when they do not fit
// or the buffer cannot grow.
bool PutState(IBuffer& buffer, int64_t at, const uint8_t* bytes, int64_t count) {
    const int64_t end = at + count;
    if (buffer.kind == buffer_wrap) {
        if (buffer.size <= 0) return false;
        const int64_t laps = end / buffer.size;
        buffer.StoreAt(at, bytes, count);
        buffer.position = static_cast<int32_t>(end % buffer.size);
        buffer.alignPhase = static_cast<int32_t>((buffer.alignPhase + laps % buffer.alignment * buffer.size) %
                                                 buffer.alignment);
        buffer.RaiseUsed(end);
        return true;
    }
    if (end > INT32_MAX) return false;
    if (end > buffer.size) {
        if (buffer.kind != buffer_grow) return false;
        int64_t grown = buffer.size == 0 ? 4 : static_cast<int64_t>(buffer.size) * 2;
        while (grown < end)
            grown *= 2;
        if (!buffer.Reallocate(std::min<int64_t>(grown, INT32_MAX))) return false;
    }
    buffer.StoreAt(at, bytes, count);
    buffer.position = static_cast<int32_t>(end);
    buffer.RaiseUsed(end);
    return true;
}

} // namespace

const GameStateHooks& GameState_Hooks() {
    return s_hooks;
}

void GameState_SetHooks(const GameStateHooks& hooks) {
    s_hooks = hooks;
}

bool GameState_Read(SavedValueReader& in) {
    SavedGameState state;
    try {
        if (!GameState_Parse(in, &state)) return false;
    } catch (const std::bad_alloc&) {
        // Refused muted while parsing: nothing of the game changed yet.
        return false;
    }
    return GameState_Commit(state);
}

bool GameState_SaveFile(const char* name) {
    bool written = false;
    try {
        Buffer_Standard buffer(kSaveBufferSize, buffer_grow, 1);
        BufferValueWriter out(buffer);
        if (!GameState_Write(out) || out.Failed()) return false;
        written = LoadSave_WriteSaveFile(name, buffer.data, static_cast<uint32_t>(buffer.position));
    } catch (const std::bad_alloc&) {
        // Refused muted while the state or its path was made: the file is replaced only once written
        // whole, so the old one stays.
    }
    if (!written) {
        DebugConsole().Output("WARNING: Game save failed, %s not written\n", name ? name : "(null)");
        return false;
    }
    LogEvent("Save game");
    return true;
}

bool GameState_SaveBuffer(int32_t index) {
    IBuffer* buffer = Buffer_GetFromIndex(index);
    if (!buffer) return false;
    // A fast buffer takes bytes alone, no typed value of a state.
    if (buffer->kind == buffer_fast) return false;
    // Held while the state is written, as a pending load holds it: scripts the save runs (animation
    // events of a bounding-box refresh) cannot delete it meanwhile, and it still grows (a user's hold
    // would keep a grow buffer at its size).
    ++buffer->pendingLoads;
    const struct Hold {
        IBuffer* buffer;
        ~Hold() { Buffer_EndLoad(buffer); }
    } hold{buffer};
    // Written whole aside first, aligned as it will lie in the buffer from its position, and only then
    // put there: a state cut short (memory refused, a room with physics) leaves the buffer as it was.
    const int64_t at = buffer->position;
    Buffer_Standard staged(kSaveBufferSize, buffer_grow, buffer->alignment);
    staged.alignPhase = static_cast<int32_t>((at + buffer->alignPhase) % buffer->alignment);
    BufferValueWriter out(staged);
    if (!GameState_Write(out) || out.Failed()) return false;
    if (!PutState(*buffer, at, staged.data, staged.position)) return false;
    LogEvent("Save game");
    return true;
}

void GameState_QueueLoadFile(const char* name) {
    if (!name) {
        DebugConsole().Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    uint32_t size = 0;
    uint8_t* bytes = ReadStateFile(name, &size);
    if (!bytes || size > INT32_MAX) {
        MemoryManager_Free(bytes);
        DebugConsole().Output("WARNING: Game load failed, %s not found\n", name);
        return;
    }
    const int32_t index = Buffer_CreateFromMemory(bytes, static_cast<int32_t>(size), true, buffer_grow, 1);
    if (s_queue.index != kNone) {
        DebugConsole().Output("WARNING: Load game being ignored due to load game already queued\n");
        if (index >= 0) Buffer_DestroyIndex(index);
        return;
    }
    if (index < 0 || !Buffer_GetFromIndex(index)) {
        DebugConsole().Output("WARNING: No buffer available for %d\n", index);
        return;
    }
    s_queue = {index, true, Buffer_SerialAt(index)};
    LogEvent("Load game");
}

bool GameState_QueueLoadBuffer(int32_t index) {
    if (s_queue.index != kNone) {
        DebugConsole().Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (!Buffer_GetFromIndex(index)) {
        DebugConsole().Output("WARNING: No buffer available for %d\n", index);
        return false;
    }
    s_queue = {index, false, Buffer_SerialAt(index)};
    LogEvent("Load game");
    return true;
}

bool GameState_ApplyQueuedLoad() {
    if (s_queue.index == kNone) return false;
    const LoadQueue queued = s_queue;
    s_queue = LoadQueue{};
    IBuffer* buffer = Buffer_GetWithSerial(queued.index, queued.serial);
    bool applied = false;
    if (buffer) {
        if (buffer->position != 0) buffer->Seek(0, 0);
        BufferValueReader in(*buffer);
        applied = GameState_Read(in);
        if (!applied) DebugConsole().Output("WARNING: Game load failed, the saved state could not be read\n");
    } else {
        DebugConsole().Output("WARNING: No buffer available for %d\n", queued.index);
    }
    if (queued.owned) Buffer_DestroyWhenUnused(queued.index, queued.serial);
    // Keys and buttons held while the game was saved or loaded are not the loaded game's.
    if (applied) IO_Clear();
    return applied;
}

void GameState_ClearQueue() {
    if (s_queue.owned) Buffer_DestroyWhenUnused(s_queue.index, s_queue.serial);
    s_queue = LoadQueue{};
}
