// The built-ins the hostile-values sweep calls last (they end the game run or the process) and the calls
// it leaves out, each with its reason.
#pragma once

#include "game/hostile_sweep_values.h"

#include <cstring>

// Built-ins that end the game run or the process, run after every other built-in of the batch.
struct SweepLastBuiltin {
    const char* name;
    const char* reason;
};
inline constexpr SweepLastBuiltin kSweepLastBuiltins[] = {
    {"game_end", "ends the game"},
    {"game_restart", "restarts the game"},
    {"game_load", "replaces the rooms and instances with a saved game's"},
    {"game_load_buffer", "replaces the rooms and instances with a saved game's"},
    {"show_error", "an error that aborts ends the game"},
};

inline bool SweepRunsLast(const char* name) {
    for (const SweepLastBuiltin& last : kSweepLastBuiltins)
        if (std::strcmp(last.name, name) == 0) return true;
    return false;
}

// Calls left out of the sweep, each with its reason: faults whose mends belong to another part of the
// engine (the entry goes with the mend), and calls that are sound but cannot answer within the
// watchdog's time here. value is a hostile value's name, or null for them all; heapFailingOnly leaves
// out only the pass with the heap failing.
struct SweepLeftOut {
    const char* builtin;
    const char* value;
    const char* reason;
    bool heapFailingOnly = false;
};
inline constexpr const char* kSweepSoftwareGlyphs =
    "draws a million glyph quads, which the software renderer of the test build takes seconds over";
// Found by the sweep from the working calls and not mended yet: the count-down (and the heap-failing
// pass) or the destroying values left out for these built-ins, each with what was found.
inline constexpr const char* kSweepParentInSteps =
    "lets go of the object's inherited events and ancestor lists before it has the memory for the new "
    "ones: a refusal leaves the object with neither";
inline constexpr SweepLeftOut kSweepLeftOut[] = {
    {"object_set_parent", nullptr, kSweepParentInSteps, true},
    {"video_open", nullptr,
     "a failed open frees the player record that every open reuses, and a refusal in the back end's open "
     "is a failed open: the count-down sees a block freed that the call without one keeps",
     true},
    {"draw_text", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_colour", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_color", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_transformed", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_transformed_colour", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_transformed_color", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_ext", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_ext_colour", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_ext_color", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_ext_transformed", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_ext_transformed_colour", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"draw_text_ext_transformed_color", "a 1 MiB string", kSweepSoftwareGlyphs},
    {"string_foreach", "a 1 MiB string",
     "calls its callback once for each of a million characters, which takes seconds in the test build"},
    {"draw_text", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_colour", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_color", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_transformed", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_transformed_colour", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_transformed_color", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_ext", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_ext_colour", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_ext_color", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_ext_transformed", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_ext_transformed_colour", kSweepGrown, kSweepGrownGlyphs},
    {"draw_text_ext_transformed_color", kSweepGrown, kSweepGrownGlyphs},
};

inline bool SweepIsLeftOut(const char* builtin, const SweepValue& value, SweepMode mode) {
    for (const SweepLeftOut& pending : kSweepLeftOut)
        if (std::strcmp(pending.builtin, builtin) == 0 &&
            (pending.value == nullptr || std::strcmp(pending.value, value.name) == 0) &&
            (!pending.heapFailingOnly || mode == SweepMode::HeapFailing))
            return true;
    return false;
}

// Whether the heap-failing passes of the built-in are left out: the count-down from its working call too.
inline bool SweepCountDownIsLeftOut(const char* builtin) {
    for (const SweepLeftOut& pending : kSweepLeftOut)
        if (std::strcmp(pending.builtin, builtin) == 0 && pending.value == nullptr && pending.heapFailingOnly)
            return true;
    return false;
}
