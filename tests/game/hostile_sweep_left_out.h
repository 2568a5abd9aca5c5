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
inline constexpr const char* kSweepMapRefusedPair =
    "a pair whose memory is refused is dropped while the call answers as it does when it adds it";
inline constexpr const char* kSweepRecordsHalfChanged =
    "a refusal leaves the records it names neither as before nor as after (reset before the request)";
inline constexpr const char* kSweepFreesOnRefusal = "a refusal frees blocks that the call without one keeps";
inline constexpr const char* kSweepHalfLinked =
    "an instance whose linking into the room is refused stays in its object's lists, outside the room, "
    "until the collector frees it after its object at the end";
inline constexpr const char* kSweepKeptToTheEnd = "a refusal leaves blocks that are freed by no one until the process ends";
inline constexpr const char* kSweepFromBufferHeld =
    "reads the vertex buffer it looked up before converting its other arguments";
inline constexpr SweepLeftOut kSweepLeftOut[] = {
    {"ds_map_add", nullptr, kSweepMapRefusedPair, true},
    {"ds_map_add_list", nullptr, kSweepMapRefusedPair, true},
    {"ds_map_add_map", nullptr, kSweepMapRefusedPair, true},
    {"ds_map_keys_to_array", nullptr, kSweepMapRefusedPair, true},
    {"ds_map_set_post", nullptr, kSweepMapRefusedPair, true},
    {"ds_map_set_pre", nullptr, kSweepMapRefusedPair, true},
    {"ds_map_values_to_array", nullptr, kSweepMapRefusedPair, true},
    {"array_pop", nullptr, kSweepRecordsHalfChanged, true},
    {"surface_resize", nullptr, kSweepRecordsHalfChanged, true},
    {"physics_fixture_set_box_shape", nullptr, kSweepRecordsHalfChanged, true},
    {"physics_fixture_set_chain_shape", nullptr, kSweepRecordsHalfChanged, true},
    {"physics_fixture_set_edge_shape", nullptr, kSweepRecordsHalfChanged, true},
    {"physics_fixture_set_polygon_shape", nullptr, kSweepRecordsHalfChanged, true},
    {"audio_get_recorder_count", nullptr, kSweepFreesOnRefusal, true},
    {"event_perform_async", nullptr, kSweepFreesOnRefusal, true},
    {"ini_open", nullptr, kSweepFreesOnRefusal, true},
    {"ini_open_from_string", nullptr, kSweepFreesOnRefusal, true},
    {"object_set_parent", nullptr, kSweepFreesOnRefusal, true},
    {"instance_copy", nullptr, kSweepHalfLinked, true},
    {"instance_create_depth", nullptr, kSweepHalfLinked, true},
    {"instance_create_layer", nullptr, kSweepHalfLinked, true},
    {"room_add", nullptr, "a room refused memory on its way into the tables is kept to the end, and its name without it", true},
    {"room_assign", nullptr, kSweepKeptToTheEnd, true},
    {"screen_save", nullptr, kSweepKeptToTheEnd, true},
    {"json_encode", nullptr, "a refused copy of the text leaves the tree printed for it unreleased", true},
    {"audio_create_sync_group", nullptr, kSweepKeptToTheEnd, true},
    {"gc_get_stats", nullptr, "a refused allocation of its struct is pushed as the collector's owner (null)", true},
    {"vertex_create_buffer_from_buffer_ext", "a struct whose conversion destroys everything", kSweepFromBufferHeld},
    {"vertex_create_buffer_from_buffer_ext", "an array of it, emptied by the conversion", kSweepFromBufferHeld},
    {"vertex_create_buffer_from_buffer_ext", kSweepGrown, kSweepFromBufferHeld},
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
