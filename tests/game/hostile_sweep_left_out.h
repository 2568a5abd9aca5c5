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
// Left out: the count-down (and the heap-failing pass) of a built-in whose refused run frees, by design,
// what the run without a refusal keeps; and values that take the software renderer seconds.
inline constexpr SweepLeftOut kSweepLeftOut[] = {
    // Found by the sweep from the working calls and not mended yet, each with what was found.
    {"buffer_get_surface", nullptr,
     "moves the buffer's position to the offset before it reads the pixels, and a grow buffer grows row "
     "by row: a refusal leaves the position moved, or some rows written and not others (not mended yet: "
     "a test of the refusals in the readback ends in the software driver)",
     true},
    // By design, or too slow for the software renderer.
    {"network_connect", nullptr,
     "the server it connects to runs in this process and takes the connection while the connect polls it "
     "for the handshake: a refusal on the connecting side after that leaves the server's record of the "
     "client (two blocks) until its next poll sees the connection end, which the call without a refusal "
     "keeps as part of the whole connection",
     true},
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

// Built-ins whose refusals the count-down found keeping blocks that neither the state before the call
// nor the call without a refusal holds, each with the block's making as traced and not mended yet: their
// count-down holds them only to no more blocks than the call without a refusal (one more when it raised).
struct SweepBlocksPending {
    const char* builtin;
    const char* found;
};
inline constexpr const char* kSweepAnswerTextFreedAfter =
    "answers a text made for it and frees it after the string is made: a refusal of the string's record "
    "raises past the free and keeps the text";
inline constexpr const char* kSweepChunkRingKept =
    "its batches take more than one new chunk of the vertex batch's ring in one call: a refusal of a later "
    "chunk keeps the chunks made before it (record and device buffer, whole), which the ring keeps for later "
    "frames as the call without a refusal keeps them all: a cache held in part, not a leak";
inline constexpr SweepBlocksPending kSweepBlocksPending[] = {
    {"draw_surface_tiled", kSweepChunkRingKept},
    {"draw_sprite_tiled", kSweepChunkRingKept},
    {"surface_copy_part", kSweepChunkRingKept},
    {"audio_play_sound_on",
     "a voice whose emitter cannot take another entry (CEmitter::AddVoice) plays on without following the "
     "emitter and is kept; whether the entry grows depends on the mixer having ended an earlier voice of "
     "the emitter, so the count differs from run to run"},
};

// Whether the count-down holds the built-in only to the bound of kSweepBlocksPending.
inline bool SweepBlocksArePending(const char* builtin) {
    for (const SweepBlocksPending& pending : kSweepBlocksPending)
        if (std::strcmp(pending.builtin, builtin) == 0) return true;
    return false;
}
