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
    "ds_map_find_value(ds_map_big, 16) -- answers a copy of the text under the key, found through the map's index",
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
    // A skeletal sprite's description, that of a sprite with a nine-slice and that of a sprite with a
    // sequence of its own.
    "sprite_get_info(skeleton)",
    "sprite_get_info(sprite_sliced)",
    "sprite_get_info(sprite_sequenced)",
    // A font the freetype renderer draws: its description and a glyph of it.
    "font_get_info(ft_font)",
    "font_cache_glyph(ft_font, 100)",
    "font_get_uvs(ft_font, 0)",
    // A layer by its name, a layer made without one, and instances on a layer by their object.
    "layer_get_id(layer_name) -- compares the room's layer names with the text",
    "layer_create(100) -- takes the layer from its pool; the generated name fits the string's own room",
    "layer_has_instance(layer, self_object) -- walks the layer's elements for an instance of the object",
    // The second room of the game data, which is not running: its templates and, as the layer
    // built-ins' target room, its layer and the instance placed on it.
    "room_instance_add(room_second, 0, 0, self_object)",
    "room_duplicate(room_second)",
    "layer_add_instance(room_second_layer, self)",
    "layer_has_instance(room_second_layer, self_object) -- walks the room's layer names; none is the second room's layer",
    "layer_instance_get_instance(room_second_element) -- looks the element up in the room's element map and answers a reference",
    "layer_destroy_instances(room_second_layer) -- the layer is not in the running room: nothing is destroyed",
    "room_instance_clear(room_second) -- lets go of the room's shared instance definitions",
    // The script library. Copies of a data structure from another of its kind; a queue compacted by a
    // dequeue; a list set past its end; a grid of texts and numbers sorted, grown, searched and copied.
    "ds_list_copy(ds_list, ds_kinds)",
    "ds_list_set(ds_list, 100, 1)",
    "ds_stack_copy(ds_stack, ds_stack_b)",
    "ds_priority_copy(ds_priority, ds_priority_b)",
    "ds_priority_delete_max(ds_priority_b) -- answers the best value and moves the last into its slot",
    "ds_queue_copy(ds_queue, ds_queue_long)",
    "ds_queue_dequeue(ds_queue_long) -- moves the head value out and the rest to the front of the queue's slots in place",
    "ds_grid_copy(ds_grid, ds_grid_mixed)",
    "ds_grid_sort(ds_grid_mixed, 0, 1)",
    "ds_grid_resize(ds_grid_mixed, 8, 8)",
    "ds_grid_get_max(ds_grid_mixed, 0, 0, 3, 3) -- walks the region's cells and copies the largest: a number, or a shared text",
    // Arrays: a reference to an element, an overlapping copy, and walks whose method holds.
    "array_get(array16, 0, 1)",
    "array_copy(array16, 1, array16, 0, 8) -- writes inside the array's length in place",
    "array_create_ext(8, method)",
    "array_copy_while(array16, method_max)",
    "array_reduce(array16, method_max) -- folds the numbers through the method into one",
    // JSON: a tree let go a slice at a time; a text with blanks at both ends, and one in braces that does
    // not parse.
    "json_encode(ds_map_wide)",
    "json_decode(text_long)",
    "json_decode(text_placeholders)",
    // The counts of every data structure kind, and maps read back from their secure forms.
    "debug_event(resource_counts, 1)",
    "ds_map_secure_load(secure_file)",
    "ds_map_secure_load_buffer(secure_buffer)",
    // A long text of characters of every length: walked, cut, trimmed, changed and digested over several
    // blocks; trims by a list of texts; placeholders; numbers written in each form.
    "string_char_at(text_long, 100)",
    "string_copy(text_long, 100, 16)",
    "string_length(text_long) -- counts the text's characters in place",
    "string_upper(text_long)",
    "string_trim(text_long)",
    "string_trim(text_framed, text_array)",
    "string_trim_start(text_framed, text_array)",
    "string_trim_end(text_framed, text_array)",
    "string_pos(text, text_long) -- searches the text in place",
    "string_last_pos(text, text_long) -- searches the text backwards in place",
    "string_pos(text_miss, text_long) -- searches the text in place",
    "sha1_string_utf8(text_long)",
    "sha1_string_unicode(text_long)",
    "highscore_add(text_long, 100)",
    "string(text_placeholders, text, 1, 2)",
    "string_format(0.5, 16, 3)",
    "string_format(0.5, 0, 100)",
    "json_stringify(array_numbers, 0, 0)",
    "asset_add_tags(0, text_array, 1)",
    // Engine records in further states: a pixel read from a surface of each other format and a surface
    // made in one, a socket's options, a script moment added to a timeline, paths planned into a path, a
    // GIF opened on a background colour and given a frame at an offset unquantised, a vertex transformed
    // with its w, a matrix pushed and the async group's options of each kind.
    "surface_getpixel_ext(surface_r16float, 0, 0)",
    "surface_getpixel_ext(surface_r32float, 0, 0)",
    "surface_getpixel_ext(surface_rgba4unorm, 0, 0)",
    "surface_getpixel_ext(surface_r8unorm, 0, 0)",
    "surface_getpixel_ext(surface_rg8unorm, 0, 0)",
    "surface_getpixel_ext(surface_rgba16float, 0, 0)",
    "surface_getpixel_ext(surface_rgba32float, 0, 0)",
    "surface_create(16, 16, format_rgba16float)",
    "network_set_config(2, socket_tcp) -- sets the socket's reliable UDP flag",
    "network_set_config(3, socket_tcp) -- sets the socket's reliable UDP flag",
    "network_set_config(net_hard_close, socket_tcp) -- sets the socket's linger option through the platform call",
    "network_set_config(net_ws_protocol, socket_tcp, text) -- the protocol name fits the string's own room",
    "timeline_moment_add_script(timeline, 0, method) -- the first call added the moment; the second finds it and sets its script in place",
    "mp_linear_path(path, 100, 100, 8, 0)",
    "mp_linear_path_object(path, 100, 100, 8, self_object)",
    "gif_open(16, 16, 100)",
    "gif_add_surface(gif, surface, 2, 1, 1, 0)",
    "matrix_transform_vertex(array16, 0, 0, 0, 1)",
    "matrix_stack_push(array16) -- multiplies the matrix into a level up the fixed matrix stack",
    "buffer_async_group_option(async_subtitle, text) -- asks memory only when the subtitle outgrows its kept string, which the first call sized",
    "buffer_async_group_option(async_savepadindex, 1) -- copies the short option name into the string's own room and sets the pad index",
    "buffer_async_group_option(async_showdialog, 1) -- copies the short option name into the string's own room and sets the dialog flag",
    "buffer_async_group_option(async_ps5_nospace_dialog, 1)",
    "buffer_async_group_option(async_ps5_retrysavewhennospace, 1)",
    // Instances made with a struct of variables, by depth and on a layer.
    "instance_create_depth(self, 0, 0, 0, struct)",
    "instance_create_layer(self, 1, 1, 1, struct) -- finds no layer of id 1 and makes nothing",
    // The game's texture group, by its name (the pool's text): its lists and its state.
    "texture_is_ready(text) -- looks the group up by name and reads its textures' resident flags",
    "texturegroup_get_textures(text)",
    "texturegroup_get_sprites(text)",
    "texturegroup_get_tilesets(text)",
    "texturegroup_get_status(text) -- looks the group up by name and reads its status from its flags and requests",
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
    "is_instanceof(self_struct, self_object) -- compares the instance's object name with the constructor's name",
    "is_instanceof(accessor, 0) -- compares the constructor's name with the object's kind",
    "is_instanceof(weak_ref, 0) -- compares the constructor's name with the object's kind",
    "is_instanceof(struct, script_id) -- compares the struct's prototype class names with the constructor's name",
    "method(-2, method)",
    "method(-5, method)",
    "method(struct, builtin_method) -- a built-in's method is answered as it is",
    "method_get_self(bound_method) -- answers a reference to the struct the method is bound to",
    "method_get_self(self_method) -- answers the id of the instance the method is bound to",
    "method_call(method, array16, 3, -2)",
    "script_execute(script_id, 0) -- runs the depth script, which reads the global depth table on a stack frame",
    "exception_unhandled_handler(script_id) -- installs the script's method, which the method cache keeps from the first call",
    "@@NewKVLObject@@(constructor_script, 1)",
    "method(struct, constructor_script)",
    "is_instanceof(struct, constructor_script) -- compares the struct's prototype class names with the constructor's name",
    "method(struct, no_function) -- an id that names no script makes no method",
    "script_get_name(no_function)",
    "extension_get_option_count(extension_package) -- finds the package by name and counts its options",
    "external_define(extension_library, extension_function, 0, 0, 1, 1)",
    // Moves of self against other and against every instance, with an offset to slide along and limits.
    "move_and_collide(8, 0, other, 3, 1, 0, 16, 16)",
    "move_and_collide(0, 8, self_object, 3, 0, 1, 3, 3)",
    // Rollback: the default player preferences handed to a new session's players (a sync test of two,
    // and a single player), preferences set before a session, the info and the input of a sync test's
    // second player as self's "player_id" names it, a sync test's frame marked and its start once each
    // player has preferences, and a player object placed on a layer of that name.
    "rollback_create_game(2, rollback_prefs)",
    "rollback_create_game(rollback_prefs, 0)",
    "rollback_set_player_prefs(rollback_prefs)",
    "rollback_get_info(rollback_own)",
    "rollback_get_input(rollback_own)",
    "rollback_sync_on_frame(rollback_pair) -- marks the current frame in the sync test back end",
    "rollback_start_game(rollback_prefs_pair) -- marks the session's back end started once its players' preferences are set",
    "rollback_define_player(0, text) -- asks memory only for a layer name longer than the string's inline room, which is then kept",
    // A frozen vertex buffer drawn; self's instance element moved to the second layer and back.
    "vertex_submit(vertex_buffer_frozen, 3, 0) -- draws the frozen buffer's device copy through the device",
    "layer_element_move(instance_element, layer_b) -- relinks the element on the other layer; the room's maps hold its ids already",
    "layer_element_move(instance_element, layer) -- the element is on that layer already: nothing moves",
    // Activations and deactivations while activation changes are pending, as inside a step, with an
    // instance deactivated in an earlier step: every instance activated, all deactivated and a region.
    "instance_activate_object(all_pending)",
    "instance_deactivate_all(all_pending)",
    "instance_deactivate_region(0, 0, 100, 100, 0, all_pending)",
    // A curve's channel found by its name, and its place among the curve's channels.
    "animcurve_get_channel(animcurve_named, text) -- finds the channel by its name and answers the channel object",
    "animcurve_get_channel_index(animcurve_named, text) -- compares the channels' names with the text and answers an index",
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
