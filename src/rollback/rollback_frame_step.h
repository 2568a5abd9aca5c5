// The frame of a running rollback session, installed as the engine's frame hook by
// rollback_create_game: the game's own random sequence swapped in, the back end polled, the local
// input handed over and one frame advanced; drawing and collection with the engine's sequence.
#pragma once

// One frame (the hook). After the session ended it resets the session and hands the frame back.
void Rollback_FrameStep();

// One simulated frame from every player's input; also the listener's AdvanceFrame, through which a
// back end simulates again after a load. True when the frame was advanced.
bool Rollback_AdvanceFrame();

// Ends and deletes the session and resets the context for the next one.
void Rollback_ResetSession();
