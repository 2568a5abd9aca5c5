// The rollback readers over any bytes: the value reader that player preferences use, and whole
// snapshot loads with and without the instance list into a room of managed instances of a writer-made
// game. Every input must load or be refused, without a crash, a hang or a read outside the bytes; a
// snapshot that loads is played on for a few frames in the room it left current (one without a list
// switches to the room it names), and whatever it made is freed before the next input.
#include "rollback_fuzz_world.h"

#include "rollback/snapshot/rollback_snapshot.h"
#include "rollback/snapshot/rollback_value_reader.h"
#include "runner/run/run_frame.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kFrames = 3;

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
        for (int frame = 0; loaded && frame < kFrames && Run_GetCurrentRoom() != nullptr; ++frame) {
            Run_Step();
            Run_DrawAndScroll();
        }
    }
    g_CodeErrorSeen = false;
    return 0;
}
