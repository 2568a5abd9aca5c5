// Runs the game data loader over a file in memory, as the start-up does, for tests and the loader's
// fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

// Puts every table the loader fills back to its state before a load (freeing what they hold), and
// the start-up settings and sleep margin to their defaults. The global object stays: the next load
// keeps it, as a load after the first does.
void DataWin_ResetLoader();

// Holds a copy of the bytes as the loader's image and runs the header pass and, when it succeeds,
// beforeWalk (when given: what the start-up does between the passes) and the main walk. Answers
// whether both passes succeeded; the loaded state stays until the next reset.
bool DataWin_RunLoader(const uint8_t* bytes, size_t size, void (*beforeWalk)() = nullptr);
