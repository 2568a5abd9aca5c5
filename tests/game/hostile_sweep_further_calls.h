// Further working calls: a built-in whose records come in states its one working call
// (builtin_working_calls.txt) does not reach (a track of another kind, a font drawn by another
// renderer) is swept again from a call on a record in each such state, as from its working call: each
// hostile value in each position, then the count-down. Each must do its work as a working call does
// (raise no error, answer other than its failure answer); the sweep reports one that does not. The
// keys are those of the pool (hostile_sweep_pool.h).
#pragma once

#include "game/hostile_sweep_working_calls.h"

#include <string>
#include <vector>

inline constexpr const char* kSweepFurtherCalls[] = {
    // A value of every kind written and read back, and the older text forms read.
    "ds_list_write(ds_kinds)",
    "ds_list_read(ds_list, ds_kinds_text)",
    "ds_list_read(ds_list, ds_list_first_text)",
    "ds_list_read(ds_list, ds_list_second_text)",
    "ds_list_read(ds_list, ds_list_legacy_text, 1)",
    "ds_map_read(ds_map, ds_map_oldest_text)",
    // A map with an index and keys of every kind: copied, looked up, written and encoded.
    "ds_map_copy(ds_map, ds_map_big)",
    "ds_map_find_value(ds_map_big, 16)",
    "ds_map_write(ds_map_big)",
    "json_encode(ds_map_big, 1, 0)",
    // The JSON writer given a value of every kind, and the reader given its special tokens.
    "json_stringify(array_kinds, 0, 0)",
    "json_parse(json_tokens_text)",
    "json_decode(json_tokens_text)",
    // The keyframe of a track of each kind the working call's graphic track is not, a group's tracks and
    // the objects of a sequence that nests another.
    "sequence_track_get_keyframe(track_audio, 0)",
    "sequence_track_get_keyframe(track_real, 0)",
    "sequence_track_get_keyframe(track_colour, 0)",
    "sequence_track_get_keyframe(track_bool, 0)",
    "sequence_track_get_keyframe(track_string, 0)",
    "sequence_track_get_keyframe(track_sequence, 0)",
    "sequence_track_get_keyframe(track_instance, 0)",
    "sequence_track_get_keyframe(track_text, 0)",
    "sequence_track_get_keyframe(track_particle, 0)",
    "sequence_track_get_tracks(track_group)",
    "sequence_get_objects(every_track)",
    // A skeletal sprite's description and that of a sprite with a nine-slice.
    "sprite_get_info(skeleton)",
    "sprite_get_info(sprite_sliced)",
    // A font the freetype renderer draws: its description and a glyph of it.
    "font_get_info(ft_font)",
    "font_cache_glyph(ft_font, 100)",
    "font_get_uvs(ft_font, 0)",
    // A layer by its name, a layer made without one, and instances on a layer by their object.
    "layer_get_id(layer_name)",
    "layer_create(100)",
    "layer_has_instance(layer, self_object)",
    // The type of an object of each kind, and whether it is an instance of a built-in's or a script's
    // name; methods bound to other, to the global struct, to self and to a struct over a built-in; a
    // walk backward through the array; a script run and made a handler by its id; a struct made by a
    // constructor script of byte code by its id; an id that names no function; the options of the game's
    // extension package; a function of the library that takes a text.
    "instanceof(accessor)",
    "instanceof(constructor)",
    "instanceof(weak_ref)",
    "instanceof(global_struct)",
    "instanceof(self_struct)",
    "is_instanceof(self_struct, self_object)",
    "is_instanceof(accessor, 0)",
    "is_instanceof(weak_ref, 0)",
    "is_instanceof(struct, script_id)",
    "method(-2, method)",
    "method(-5, method)",
    "method(struct, builtin_method)",
    "method_get_self(bound_method)",
    "method_get_self(self_method)",
    "method_call(method, array16, 3, -2)",
    "script_execute(script_id, 0)",
    "exception_unhandled_handler(script_id)",
    "@@NewKVLObject@@(constructor_script, 1)",
    "method(struct, constructor_script)",
    "is_instanceof(struct, constructor_script)",
    "method(struct, no_function)",
    "script_get_name(no_function)",
    "extension_get_option_count(extension_package)",
    "external_define(extension_library, extension_function, 0, 0, 1, 1)",
};

// The further calls of the built-in, in the table's order.
inline std::vector<WorkingCall> SweepFurtherCallsOf(const char* builtin) {
    std::vector<WorkingCall> calls;
    for (const char* line : kSweepFurtherCalls) {
        WorkingCall call;
        if (WorkingCall::Parse(line, &call) && call.builtin == builtin) calls.push_back(call);
    }
    return calls;
}
