// The prepare sequence between loading the game data and starting the game. Main thread only.
#pragma once

// The steps of PrepareGame in their order, as replaceable functions (tests replace them with
// recorders). A step that answers false stops the sequence.
struct PrepareSteps {
    void (*audioInit)();
    void (*gamePrepare)();
    bool (*scriptPrepare)();
    bool (*timeLinePrepare)();
    void (*objectPrepare)();
    bool (*roomPrepare)();
    // The sequences bind their event functions before audio prepares its streams and groups.
    void (*sequencePrepare)();
    void (*audioPrepare)();
};

PrepareSteps& PrepareGame_Steps();
// The steps back to the subsystems' own.
void PrepareGame_ResetSteps();

// Runs the steps, each named on the release console ("Audio_Init()", "Game_Prepare()",
// "Script_Prepare() ", ...), pushes the render states (the game's start puts them back), then "Finished
// PrepareGame() " and true. A failing script or time-line
// preparation writes its message ("Failed to compile the scripts.", "Failed to compile the actions in
// the time lines.") to the release console, shows it in a message box unless headless, and answers
// false: the game does not start.
bool PrepareGame();
