// The run-time globals that the legacy built-in variables read and write (score, lives, health, their
// captions and show flags, and a few more), with their reset at the start of a run of the game and
// their release at its end. Main thread only.
#pragma once

#include <cstdint>

struct RefCountedString;

// Not created yet: the application surface's id until the graphics make it.
constexpr int32_t RUN_SURFACE_NOT_CREATED = static_cast<int32_t>(0xFEEEDEAD);

struct RunGlobals {
    double score = 0;
    double lives = -1;
    double health = 100;
    bool showScore = true;
    bool showScoreSecond = false;
    bool showLives = false;
    bool showHealth = false;
    RefCountedString* scoreCaption = nullptr; // memory-manager records, count 1
    RefCountedString* livesCaption = nullptr;
    RefCountedString* healthCaption = nullptr;
    int32_t transitionKind = 0;
    int32_t viewCurrent = 0;
    int32_t cursorSprite = -1;
    int32_t gameId = 0;
    int32_t applicationSurface = RUN_SURFACE_NOT_CREATED;
};

extern RunGlobals g_RunGlobals;

// Every global to its initial value, the application surface's and the GUI's state too; the captions
// become "Score: '" (the apostrophe included), "Lives: " and "Health: " (the old ones are released).
void Run_ResetGlobals();
// Releases the three captions (leaving them null) and resets the other globals.
void Run_ReleaseGlobals();
