// Writes seed inputs for the rollback fuzz target: a saved snapshot of the fuzz world's room, with and
// without its instance list, one of its other room, and the encoding of a value.
#include "rollback_fuzz_world.h"

#include "io/buffer/buffer.h"
#include "rollback/snapshot/rollback_snapshot.h"
#include "rollback/snapshot/rollback_value_writer.h"
#include "base/memory/memory_manager.h"

#include <cstdio>
#include <string>

namespace {

void WriteSeed(const std::string& path, uint8_t mode, const uint8_t* bytes, size_t length) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fputc(mode, file);
    std::fwrite(bytes, 1, length, file);
    std::fclose(file);
}

// The seeds, written while room 0 of the world is entered (the world goes before the game is freed).
void WriteSeeds(const std::string& folder) {
    rollbackfuzz::World world;
    uint8_t* state = nullptr;
    int32_t* list = nullptr;
    int32_t length = 0, listLength = 0;
    Rollback_SaveGameState(&state, &length, &list, &listLength);
    WriteSeed(folder + "/state-list", rollbackfuzz::LOAD_WITH_LIST, state, static_cast<size_t>(length));
    WriteSeed(folder + "/state-nolist", rollbackfuzz::LOAD_WITHOUT_LIST, state, static_cast<size_t>(length));
    MemoryManager_Free(state);
    MemoryManager_Free(list);

    Buffer_Standard buffer(64, buffer_grow, 1);
    RollbackByteWriter out(&buffer);
    RollbackWriteContext context;
    Rollback_WriteValue(context, out, CInstance::Find(world.ids[0])->FindVariable("data"));
    WriteSeed(folder + "/value", rollbackfuzz::VALUE, buffer.data, static_cast<size_t>(buffer.position));

    // A snapshot of the other room, which a load without the list switches to.
    Run_SwitchRoom(1);
    Rollback_SaveGameState(&state, &length, &list, &listLength);
    WriteSeed(folder + "/other-room-nolist", rollbackfuzz::LOAD_WITHOUT_LIST, state,
              static_cast<size_t>(length));
    MemoryManager_Free(state);
    MemoryManager_Free(list);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_rollback_seeds <folder>\n");
        return 1;
    }
    rollbackfuzz::Initialise();
    WriteSeeds(argv[1]);
    rollbackfuzz::Leave();
    return 0;
}
