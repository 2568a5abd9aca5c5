/*
 * Runs a session frame by frame: Rollback_FrameStep polls the back end, whose events may start or
 * end the game, and then either steps the room with managed objects locked or hands over local
 * input and calls Rollback_AdvanceFrame. Engine work goes through the run link's function
 * pointers, and null ones are skipped. Script code can end or delete the session during a step or
 * event, so both functions test it again afterwards. Two scope classes switch the random generator
 * and the managed-write guard and restore them on each way out.
 */
#include "rollback/rollback_frame_step.h"

#include "rollback/rollback_context.h"
#include "rollback/rollback_events.h"
#include "rollback/rollback_input.h"
#include "rollback/rollback_run_link.h"
#include "rollback/snapshot/rollback_reference_check.h"

#include "base/console/console.h"
#include "base/numbers/counters.h"
#include "base/numbers/random.h"
#include "base/time/timing.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/run_pending.h"
#include "instance/saving/managed_mode.h"

#include <string>

namespace {

// Raises the engine's managed-write guard with the text its refusals name, for one phase. The text is
// made before the guard is touched (a refused copy leaves it as it was) and swapped in and out.
class ManagedWriteScope {
  public:
    // previous_ first holds the new text; after the swap the guard has it and previous_ keeps the
    // old one for the destructor. The count lets scopes nest.
    explicit ManagedWriteScope(const char* message) : previous_(message) {
        previous_.swap(g_ManagedWriteGuard.message);
        ++g_ManagedWriteGuard.count;
    }
    ~ManagedWriteScope() {
        --g_ManagedWriteGuard.count;
        g_ManagedWriteGuard.message.swap(previous_);
    }
    ManagedWriteScope(const ManagedWriteScope&) = delete;
    ManagedWriteScope& operator=(const ManagedWriteScope&) = delete;

  private:
    std::string previous_;
};

// The engine's generator state while the game's is swapped in.
RandomState g_engineRandom{};

// The game's generator in use, its seed read-only, for a scope; the engine's again when the scope ends,
// however it ends (a script error passing the game's step included).
class GameRandomScope {
  public:
    // Must not nest: g_engineRandom is a single slot, and a second scope would overwrite the
    // engine's state with the game's.
    GameRandomScope() {
        Random_SaveState(&g_engineRandom);
        Random_RestoreState(&Rollback_Context().gameRandom);
        g_RandomSeedReadOnly = true;
    }
    ~GameRandomScope() {
        g_RandomSeedReadOnly = false;
        // The game's advanced state is saved before the engine's is loaded over it, so its
        // sequence continues in the next scope.
        Random_SaveState(&Rollback_Context().gameRandom);
        Random_RestoreState(&g_engineRandom);
    }
    GameRandomScope(const GameRandomScope&) = delete;
    GameRandomScope& operator=(const GameRandomScope&) = delete;
};

template <typename F> void Call(F function) {
    if (function != nullptr) function();
}

} // namespace

// Puts the context back to its state without a session; the player object, its layer name and the
// delay settings are left for the next one. Removing the frame hook stops further calls of
// Rollback_FrameStep.
void Rollback_ResetSession() {
    RollbackContext& rollback = Rollback_Context();
    rollback.session.reset();
    rollback.playerObjectsPending = true;
    rollback.firstStartDone = false;
    rollback.sessionCreated = false;
    rollback.ended = false;
    rollback.connected = false;
    rollback.running = false;
    rollback.numberOfPlayers = 0;
    rollback.playerInstances.clear();
    rollback.playerInfos.clear();
    rollback.playersNeedingObjects.clear();
    rollback.playerPrefs.clear();
    rollback.eventParams = nullptr;
    rollback.localPlayer = -1;
    rollback.sessionType = ROLLBACK_NO_SESSION;
    rollback.currentFrame = 0;
    rollback.eventId = 0;
    rollback.usePlayerPrefs = false;
    rollback.localPrefs = RollbackPlayerPrefs{};
    const RollbackRunLink& run = Rollback_GetRunLink();
    if (run.setFrameHook != nullptr) run.setFrameHook(nullptr);
    Collision_RollbackActive = false;
    g_RandomSeedReadOnly = false;
    Rollback_ClearInput();
}

void Rollback_FrameStep() {
    RollbackContext& rollback = Rollback_Context();
    const RollbackRunLink& run = Rollback_GetRunLink();
    // Tested before the session is used, since an event of an earlier frame may have ended it.
    if (rollback.ended) {
        DebugConsole().Output("Resetting the game state\n");
        Rollback_ResetSession();
        return;
    }
    if (!rollback.session) return;
    {
        const GameRandomScope gameRandom;
        Call(run.framePrologue);
        rollback.session->Poll();
        // 0 means no wait. Until the deadline passes, frames still poll the back end and collect
        // garbage but neither simulate nor draw.
        if (rollback.timeSyncDeadline != 0) {
            if (Timing_GetMicroseconds() < rollback.timeSyncDeadline) {
                Call(run.garbageCollect);
                return;
            }
            rollback.timeSyncDeadline = 0;
        }
        if (run.inputStep != nullptr) run.inputStep();
        if (!rollback.running) {
            ManagedWriteScope guard("Managed object can't be changed before the game has started");
            Call(run.step);
        } else {
            bool advance = true;
            if (!rollback.firstStartDone) {
                // Set before the event is raised, so the first start is announced once. A handler
                // that asks for another room keeps this frame from advancing.
                rollback.firstStartDone = true;
                Rollback_RaiseStartEvent(true);
                advance = Run_PendingRoomAction == -1;
            }
            if (advance && rollback.session) {
                if (rollback.playerObjectsPending) {
                    rollback.playerObjectsPending = false;
                    Rollback_ReferenceCheck();
                    Rollback_CreatePlayerObjects();
                }
                // Without a local player there is no input to hand over, so the frame advances
                // directly.
                if (rollback.localPlayer < 0) {
                    Rollback_AdvanceFrame();
                } else {
                    const std::vector<uint8_t>& input = Rollback_GatherInput();
                    // A nonzero answer means the input was not taken; the frame is then drawn
                    // without being simulated.
                    if (rollback.session->AddLocalInput(rollback.localPlayer, input.data(),
                                                        static_cast<int32_t>(input.size())) == 0)
                        Rollback_AdvanceFrame();
                }
            }
        }
    }
    {
        // The random scope has closed above, so drawing takes its numbers from the engine's
        // generator and leaves the game's sequence alone.
        ManagedWriteScope guard("Managed object can't be changed during the draw event");
        Call(run.drawAndScroll);
    }
    const GameRandomScope gameRandom;
    Call(run.garbageCollect);
}

bool Rollback_AdvanceFrame() {
    RollbackContext& rollback = Rollback_Context();
    const RollbackRunLink& run = Rollback_GetRunLink();
    if (!rollback.session) return false;
    std::vector<uint8_t>& incoming = Rollback_IncomingBlock();
    int32_t disconnectFlags = 0;
    // Fills the incoming block with the players' inputs; on failure nothing has been simulated and
    // no count has moved.
    if (rollback.session->SyncInput(incoming.data(), static_cast<int32_t>(incoming.size()), &disconnectFlags) != 0)
        return false;
    // Must precede the step, which reads the inputs from the per-player buffers filled here.
    Rollback_UpdatePlayerInputs();
    Call(run.step);
    if (rollback.ended || !rollback.session) return false;
    if (Run_PendingRoomAction != -1) {
        const int32_t room = Run_PendingRoomAction;
        // A room change goes ahead only if the back end agrees to synchronize on this frame.
        // Otherwise the request is dropped and the function leaves before counting the frame.
        if (rollback.session->SyncOnFrame(1) != 0) {
            DebugConsole().Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                                  static_cast<long>(rollback.currentFrame), room);
            Run_PendingRoomAction = -1;
            return false;
        }
        DebugConsole().Output("Success sync_on_frame: %ld, change room to %d.\n",
                              static_cast<long>(rollback.currentFrame), room);
    }
    ++rollback.currentFrame;
    // Updated before the confirmed frame is widened below, as it is the reference for that.
    Run_FrameNumber = static_cast<int64_t>(rollback.currentFrame);
    // The back ends' frame numbers are 32 bits wide and wrap; the engine's count is 64 bits.
    Run_SetConfirmedFrame(
        Stamp32_Widen(static_cast<int32_t>(rollback.session->GetConfirmedFrame()), Run_FrameNumber));
    if (Run_PendingRoomAction != -1) {
        if (run.handleRoomChange != nullptr && run.handleRoomChange()) return false;
        // The new room gets its player objects before the start event, so handlers can find them.
        Rollback_ReferenceCheck();
        Rollback_CreatePlayerObjects();
        Rollback_RaiseStartEvent(false);
    } else if (!rollback.playersNeedingObjects.empty()) {
        Rollback_CreatePlayerObjects();
    }
    // Comes last, so objects made above belong to the frame being closed.
    if (rollback.session) rollback.session->IncrementFrame();
    return true;
}
