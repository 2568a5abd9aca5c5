// The saved-game reader (game_load's parse and apply) over any bytes, on the saved-game fixture
// (tests/support/saved_game_fixture.h): every input must load whole or be refused, without a crash, a
// hang, or a read or write outside the buffer; a refused input must leave the game exactly as it was
// (it saves to the fixture's bytes again), and an accepted one is played on for a few frames in its
// room, after which the fixture's state loads back. Every record family is whole after the load and after
// each frame (the integrity check).
#include "base/console/console.h"
#include "base/integrity/integrity_check.h"
#include "runner/run/run_frame.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_thread.h"
#include "support/saved_game_fixture.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr int kFrames = 3;
std::vector<uint8_t>* s_fixture = nullptr;
int32_t s_applied = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReleaseConsole().SetAvailable(false);
    DebugConsole().SetAvailable(false);
    GC_SetThreadSetting(false);
    if (!savedgame::Enter()) std::abort();
    s_fixture = new std::vector<uint8_t>(savedgame::Save());
    if (s_fixture->empty()) std::abort();
    std::atexit([] {
        savedgame::Leave();
        delete s_fixture;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= INT32_MAX) return 0;
    const bool loaded = savedgame::Load(data, size);
    Integrity_Enforce("the saved state's load");
    if (loaded) {
        // The state is played on for a few frames in the room it made current.
        for (int frame = 0; frame < kFrames && Run_GetCurrentRoom() != nullptr; ++frame) {
            Run_Step();
            Run_DrawAndScroll();
            Integrity_Enforce("a frame's end");
        }
        Run_PendingRoomAction = -1;
        if (!savedgame::Load(*s_fixture)) std::abort();
        // What the applied states left behind goes to the collector now and then.
        if (++s_applied % 64 == 0) GC_FullCollect();
    } else if (savedgame::Save() != *s_fixture) {
        std::abort(); // a refused state changed the game
    }
    return 0;
}
