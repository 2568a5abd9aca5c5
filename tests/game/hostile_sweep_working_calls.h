// The working call of each built-in: an argument list, named by the keys of the pool
// (hostile_sweep_pool.h), with which the call does its work: it raises no error and answers other than
// its failure answer. The table of them (builtin_working_calls.txt beside the test) has one built-in a
// line, "name(key, key)", or "name(key, key) -- reason" for a working call that makes no request (why it
// needs no memory), or "name -- reason" for a built-in without one; lines starting with '#' are
// comments. Here too: how an answer is told from a failure answer, and the text form of the records a
// call names, by which the count-down sees whether a call left them as before or as after.
#pragma once

#include "game/hostile_sweep_pool.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/values/rvalue.h"
#include "support/test_values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct WorkingCall {
    std::string builtin;
    std::vector<std::string> args;
    std::string none;  // why the built-in has no working call; empty when it has one
    std::string quiet; // why the working call makes no request; empty when it makes some

    bool Has() const { return none.empty(); }
    // The call alone ("name(key, key)"); the table's line is Line.
    std::string Call() const {
        std::string line = builtin + "(";
        for (size_t i = 0; i < args.size(); ++i)
            line += (i == 0 ? "" : ", ") + args[i];
        return line + ")";
    }
    std::string Line() const {
        if (!Has()) return builtin + " -- " + none;
        return quiet.empty() ? Call() : Call() + " -- " + quiet;
    }
    // Reads a line of the table; false for a line that is none.
    static bool Parse(const std::string& line, WorkingCall* call) {
        *call = WorkingCall();
        if (line.empty() || line[0] == '#') return false;
        const size_t dashes = line.find(" -- ");
        const std::string head = line.substr(0, dashes);
        if (dashes != std::string::npos && head.find('(') == std::string::npos) {
            call->builtin = head;
            call->none = line.substr(dashes + 4);
            return !call->builtin.empty() && !call->none.empty();
        }
        if (dashes != std::string::npos) {
            call->quiet = line.substr(dashes + 4);
            if (call->quiet.empty()) return false;
        }
        const size_t open = head.find('('), close = head.rfind(')');
        if (open == std::string::npos || close != head.size() - 1 || open == 0) return false;
        call->builtin = head.substr(0, open);
        std::string inside = head.substr(open + 1, close - open - 1);
        for (size_t start = 0; !inside.empty() && start <= inside.size();) {
            size_t end = inside.find(", ", start);
            if (end == std::string::npos) end = inside.size();
            call->args.push_back(inside.substr(start, end - start));
            start = end + 2;
        }
        return true;
    }
};

class WorkingCallTable {
  public:
    // The table in the file; an empty one when there is no such file.
    static std::vector<WorkingCall> Read(const std::string& path) {
        std::vector<WorkingCall> calls;
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            WorkingCall call;
            if (WorkingCall::Parse(line, &call)) calls.push_back(call);
        }
        return calls;
    }
    // Writes the table, sorted by name, under the comment lines of header.
    static bool Write(const std::string& path, const std::string& header, std::vector<WorkingCall> calls) {
        std::sort(calls.begin(), calls.end(),
                  [](const WorkingCall& a, const WorkingCall& b) { return a.builtin < b.builtin; });
        std::ofstream file(path, std::ios::trunc);
        file << header;
        for (const WorkingCall& call : calls)
            file << call.Line() << "\n";
        return static_cast<bool>(file.flush());
    }
    static const WorkingCall* Find(const std::vector<WorkingCall>& calls, const std::string& builtin) {
        for (const WorkingCall& call : calls)
            if (call.builtin == builtin) return &call;
        return nullptr;
    }
};

// Whether the call's line says on which path alone the built-in asks memory ("asks memory only when
// ..."): a path that what the calls before it left (a list's room, a kept text) may or may not reach.
inline bool SweepAsksOnlySometimes(const WorkingCall& call) {
    return call.quiet.rfind("asks memory only ", 0) == 0;
}

// The keys the call names that the pool does not have, joined by ", "; "" when it has them all. A call
// given such a key would run with that argument left empty.
inline std::string SweepUnknownKeys(const SweepPool& pool, const WorkingCall& call) {
    std::string unknown;
    for (const std::string& key : call.args) {
        testvalues::Held value;
        if (!pool.ValueOf(key, &value)) unknown += (unknown.empty() ? "" : ", ") + key;
    }
    return unknown;
}

// Built-ins that answer 1 when they do their work and 0 when they fail (-1 only for a missing record): for
// them 0 is a failure answer too.
inline constexpr const char* kSweepFailsWithZero[] = {
    "sprite_delete",  // 1 when the sprite was deleted
    "sprite_replace", // 1 when the file loaded into the sprite; 0 for a file that is missing or does not load
};

// Whether the built-in's answer is a failure answer: undefined, null, -1 or an empty text; 0 for a built-in
// of kSweepFailsWithZero.
inline bool SweepIsFailureAnswer(const char* builtin, const RValue& answer) {
    const uint32_t kind = RValue_GetKind(&answer);
    if (kind == RVK_UNDEFINED || kind == RVK_NULL) return true;
    if (kind == RVK_STRING) return RValue_StringOrEmpty(&answer)[0] == '\0';
    const bool number = kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL;
    if (!number) return false;
    const double value = RValue_ToReal(&answer);
    if (value == -1) return true;
    return value == 0 && std::any_of(std::begin(kSweepFailsWithZero), std::end(kSweepFailsWithZero),
                                     [&](const char* name) { return std::strcmp(name, builtin) == 0; });
}

// The text form of the records the pool key names, read through built-ins as script code reads them:
// a data structure's write form, a buffer's size and digest, a surface's size, a path's points, a
// sprite's frames, a vertex buffer's vertices, an array's or struct's JSON; "" for what has none.
inline std::string SweepRecordsOf(const SweepPool& pool, const std::string& key) {
    struct Form {
        const char* key;
        std::vector<const char*> readers;
    };
    static const Form kForms[] = {
        {"ds_list", {"ds_list_write"}},
        {"ds_map", {"ds_map_write"}},
        {"ds_queue", {"ds_queue_write"}},
        {"ds_stack", {"ds_stack_write"}},
        {"ds_priority", {"ds_priority_write"}},
        {"ds_grid", {"ds_grid_write"}},
        {"buffer", {"buffer_get_size", "buffer_tell"}},
        {"samples", {"buffer_get_size", "buffer_tell"}},
        {"surface", {"surface_get_width", "surface_get_height"}},
        {"path", {"path_get_number", "path_get_length", "path_get_closed"}},
        {"sprite", {"sprite_get_number", "sprite_get_width", "sprite_get_height"}},
        {"vertex_buffer", {"vertex_get_number"}},
        {"array16", {"json_stringify"}},
        {"text_array", {"json_stringify"}},
        {"struct", {"json_stringify"}},
    };
    testvalues::Held value;
    if (!pool.ValueOf(key, &value)) return "";
    std::string text;
    for (const Form& form : kForms) {
        if (key != form.key) continue;
        for (const char* reader : form.readers) {
            testvalues::Held read;
            SweepScript::Quiet(reader, {*value.get()}, &read);
            text += testvalues::TextOf(*read.get()) + ";";
        }
        if (key == "buffer" || key == "samples") {
            testvalues::Held size, digest;
            SweepScript::Quiet("buffer_get_size", {*value.get()}, &size);
            SweepScript::Quiet("buffer_md5", {*value.get(), testvalues::Real(0), *size.get()}, &digest);
            text += testvalues::TextOf(*digest.get());
        }
    }
    return text;
}

// Built-ins that work only in a state that other calls leave, and the calls (in the table's form, their
// arguments by pool key) that put it there before each call of them, errors muted: opening an ini file
// or beginning a vertex format while one is open or begun first closes or raises, so it is closed or
// ended first (the count-down then sees no block freed by the close); an element is added to a format
// begun; a particle group ends when one is begun with a shape; a buffer group is closed before it
// begins and begun with a save before it ends; a recording is stopped before it starts and started
// before it stops; the target is reset when one is set;
// an instance is activated when one is deactivated; a room that is not running is made the target of
// the layer built-ins. builtin names a built-in (all its calls) or one call of it in the table's form.
struct SweepFirstCalls {
    const char* builtin;
    const char* calls[3];
};
inline constexpr const char* kSweepFormatBegun[] = {"vertex_format_end()", "vertex_format_begin()"};
inline constexpr SweepFirstCalls kSweepFirstCalls[] = {
    {"ini_open", {"ini_close()"}},
    {"ini_open_from_string", {"ini_close()"}},
    {"vertex_format_begin", {"vertex_format_end()"}},
    {"vertex_format_add_position", {kSweepFormatBegun[0], kSweepFormatBegun[1]}},
    {"vertex_format_add_position_3d", {kSweepFormatBegun[0], kSweepFormatBegun[1]}},
    {"vertex_format_add_colour", {kSweepFormatBegun[0], kSweepFormatBegun[1]}},
    {"vertex_format_add_color", {kSweepFormatBegun[0], kSweepFormatBegun[1]}},
    {"vertex_format_add_normal", {kSweepFormatBegun[0], kSweepFormatBegun[1]}},
    {"vertex_format_add_texcoord", {kSweepFormatBegun[0], kSweepFormatBegun[1]}},
    {"vertex_format_add_textcoord", {kSweepFormatBegun[0], kSweepFormatBegun[1]}},
    {"vertex_format_add_custom", {kSweepFormatBegun[0], kSweepFormatBegun[1]}},
    {"vertex_format_end", {kSweepFormatBegun[0], kSweepFormatBegun[1], "vertex_format_add_position()"}},
    {"physics_particle_group_end",
     {"physics_particle_group_begin(0, 0, 100, 100, 0, 0, 0, 0, 0, 1, 0, 0)",
      "physics_particle_group_circle(8)"}},
    {"surface_reset_target", {"surface_set_target(surface)"}},
    // The capture device's recording stopped before each start and started before each stop.
    {"audio_start_recording", {"audio_stop_recording(recording)"}},
    {"audio_stop_recording", {"audio_start_recording(0)"}},
    // A buffer group closed before each begin (with a save, which an end needs) and opened with one
    // before each end.
    {"buffer_async_group_begin", {"buffer_save_async(buffer, text, 0, 1)", "buffer_async_group_end()"}},
    {"buffer_async_group_end", {"buffer_async_group_begin(text)", "buffer_save_async(buffer, text, 0, 1)"}},
    // Other deactivated, for the activations to find.
    {"instance_activate_object", {"instance_deactivate_object(other)"}},
    {"instance_activate_region", {"instance_deactivate_object(other)"}},
    // The second room's layer, for its further calls (hostile_sweep_further_calls.h).
    {"layer_add_instance(room_second_layer, self)", {"layer_set_target_room(room_second)"}},
    {"layer_has_instance(room_second_layer, self_object)", {"layer_set_target_room(room_second)"}},
    {"layer_destroy_instances(room_second_layer)", {"layer_set_target_room(room_second)"}},
    {"layer_instance_get_instance(room_second_element)", {"layer_set_target_room(room_second)"}},
};

// The prefixes of built-in names and the pool key their first argument starts from in the search; the
// search goes on from there to every key in each position.
struct SweepFirstArgument {
    const char* prefix;
    const char* key;
};
inline constexpr SweepFirstArgument kSweepFirstArguments[] = {
    {"ds_list_", "ds_list"},
    {"ds_map_", "ds_map"},
    {"ds_queue_", "ds_queue"},
    {"ds_stack_", "ds_stack"},
    {"ds_priority_", "ds_priority"},
    {"ds_grid_", "ds_grid"},
    {"buffer_", "buffer"},
    {"surface_", "surface"},
    {"draw_surface", "surface"},
    {"vertex_format_", "vertex_format"},
    {"vertex_", "vertex_buffer_begun"},
    {"part_type_", "part_type"},
    {"part_system_", "part_system"},
    {"part_emitter_", "part_system"},
    {"part_particles_", "part_system"},
    {"path_", "path"},
    {"mp_grid_", "mp_grid"},
    {"physics_fixture_", "fixture"},
    {"physics_joint_", "joint"},
    {"sequence_track_", "track"},
    {"sequence_", "sequence"},
    {"animcurve_", "animcurve"},
    {"tilemap_", "tilemap_element"},
    {"skeleton_", "text"},
    {"asset_", "tagged_asset"},
    {"rollback_", "rollback"},
    {"http_", "http_url"},
    {"matrix_", "array16"},
    // A layer's element built-ins name the element (those that make one find the layer in the search's
    // round); those that test for one or look one up on a layer name the layer first.
    {"layer_background_exists", "layer"},
    {"layer_background_get_id", "layer"},
    {"layer_sequence_exists", "layer"},
    {"layer_sprite_exists", "layer"},
    {"layer_sprite_get_id", "layer"},
    {"layer_tile_exists", "layer"},
    {"layer_tilemap_exists", "layer"},
    {"layer_tilemap_get_id", "layer"},
    {"layer_sequence_", "seq_element"},
    {"layer_sprite_", "sprite_element"},
    {"layer_tile_", "tile_element"},
    {"layer_tilemap_", "tilemap_element"},
    {"layer_background_", "background_element"},
    {"layer_instance_", "instance_element"},
    {"layer_", "layer"},
    {"time_source_", "time_source"},
    {"audio_bus_", "audio_bus"},
    {"audio_emitter_", "audio_emitter"},
    {"audio_queue_", "play_queue"},
    {"audio_", "buffer_sound"},
    {"sprite_", "sprite"},
    // The skeleton draws: a skeletal sprite, or an instance that has one.
    {"draw_skeleton_instance", "self"},
    {"draw_skeleton", "skeleton"},
    {"draw_sprite", "sprite"},
    {"font_", "font"},
    {"file_text_write", "text_file_written"},
    {"file_text_", "text_file_read"},
    {"file_bin_", "binary_file"},
    {"file_", "save_file"},
    {"gif_", "gif"},
    {"camera_", "camera"},
    {"object_", "object"},
    {"instance_", "self"},
    {"array_", "array16"},
    {"string_", "text"},
    {"json_", "json_text"},
    {"struct_", "struct"},
    {"method_", "method"},
};

inline const char* SweepFirstArgumentOf(const char* builtin) {
    for (const SweepFirstArgument& first : kSweepFirstArguments)
        if (std::string(builtin).rfind(first.prefix, 0) == 0) return first.key;
    return "0";
}
