// The rollback readers over any bytes: the value reader that player preferences use, and whole
// snapshot loads with and without the instance list into a room of managed instances of a writer-made
// game. Every input must load or be refused, without a crash, a hang or a read outside the bytes; a
// snapshot that loads is played on for a few frames in the room it left current (one without a list
// switches to the room it names), with a collector pass after each, as a rolled-back game plays on;
// then the state is saved as the next frame's snapshot, which must compress, decompress and load
// again. Whatever an input made is freed before the next. Every record family is whole after the load and
// after each frame (the integrity check).
#include "rollback_fuzz_world.h"

#include "base/integrity/integrity_check.h"
#include "base/memory/memory_manager.h"
#include "rollback/snapshot/rollback_snapshot.h"
#include "rollback/snapshot/rollback_value_reader.h"
#include "runner/run/run_frame.h"
#include "runtime/gc/gc.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kFrames = 3;

// The state saved as a rolled-back game saves it each frame, compressed and decompressed as it goes to
// a peer, and loaded back with its list: the engine's own snapshot must load.
void SaveAndLoadAgain() {
    uint8_t* state = nullptr;
    int32_t* list = nullptr;
    int32_t length = 0, listLength = 0;
    if (!Rollback_SaveGameState(&state, &length, &list, &listLength)) return;
    uint8_t* packed = nullptr;
    uint8_t* unpacked = nullptr;
    int32_t packedLength = 0, unpackedLength = 0;
    if (!Rollback_CompressState(state, length, &packed, &packedLength) ||
        !Rollback_DecompressState(packed, packedLength, &unpacked, &unpackedLength) || unpackedLength != length ||
        std::memcmp(unpacked, state, static_cast<size_t>(length)) != 0 ||
        !Rollback_LoadGameState(unpacked, unpackedLength, list, listLength))
        std::abort();
    MemoryManager_Free(unpacked);
    MemoryManager_Free(packed);
    MemoryManager_Free(list);
    MemoryManager_Free(state);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rollbackfuzz::Initialise();
    std::atexit(rollbackfuzz::Leave);
    g_CodeErrorsMuted = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    rollbackfuzz::World world;
    const uint8_t mode = data[0] % 3;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if (mode == rollbackfuzz::VALUE) {
        RollbackReadContext context;
        RollbackByteReader in(bytes.data(), static_cast<int64_t>(bytes.size()));
        RValue value{};
        Rollback_ReadValue(context, in, &value, nullptr);
        Rollback_ResolvePendingInstances(context);
        RValue_FreeAndSetUndefined(&value);
    } else {
        std::vector<int32_t> list{static_cast<int32_t>(world.ids.size())};
        list.insert(list.end(), world.ids.begin(), world.ids.end());
        const bool loaded =
            Rollback_LoadGameState(bytes.data(), static_cast<int32_t>(bytes.size()),
                                   mode == rollbackfuzz::LOAD_WITH_LIST ? list.data() : nullptr,
                                   static_cast<int32_t>(list.size() * 4));
        Integrity_Enforce("the snapshot's load");
        for (int frame = 0; loaded && frame < kFrames && Run_GetCurrentRoom() != nullptr; ++frame) {
            Run_Step();
            Run_DrawAndScroll();
            GC_FullCollect();
            Integrity_Enforce("a frame's end");
        }
        if (loaded && Run_GetCurrentRoom() != nullptr) SaveAndLoadAgain();
    }
    g_CodeErrorSeen = false;
    return 0;
}
