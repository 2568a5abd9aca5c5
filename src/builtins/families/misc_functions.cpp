/*
 * Registers the misc built-ins from three constant tables whose rows hold a name, an argument
 * count and a null body. Since no row has a body of its own, each is bound by its name to the
 * caller's list, and the work is done elsewhere. The tables are added in a fixed sequence, and the
 * runner settings decide whether the middle one takes part, so those settings must be in place
 * before this runs.
 */
#include "builtins/families/misc_functions.h"

#include "runtime/registries/builtin_block.h"
#include "runtime/state/runner_settings.h"

namespace {

// Five rows that come ahead of the optional table, so their places in the family are the same in
// both modes.
constexpr BuiltinRow kEvents[] = {
    {"event_inherited", 0, nullptr},
    {"event_perform", 2, nullptr},
    {"event_perform_async", 2, nullptr},
    {"event_user", 1, nullptr},
    {"event_perform_object", 3, nullptr},
};

// Native libraries named by scripts: left out in store-platform mode.
constexpr BuiltinRow kExternals[] = {
    {"external_define", -1, nullptr},
    {"external_call", -1, nullptr},
    {"external_free", 1, nullptr},
};

// Ninety rows, added in both modes. The order is part of the data: a row inserted or moved in the
// middle changes the id of each row after it, so sorting or regrouping them is not a harmless
// tidy-up. A count of -1, as on show_debug_message and gif_open, is what ds_queue_enqueue also
// registers with for its open list of values; the other rows state an exact number.
constexpr BuiltinRow kRows[] = {
    {"window_handle", 0, nullptr},
    {"window_device", 0, nullptr},
    {"show_debug_message", -1, nullptr},
    {"show_debug_message_ext", 2, nullptr},
    {"show_debug_overlay", 1, nullptr},
    {"debug_event", -1, nullptr},
    {"debug_get_callstack", 0, nullptr},
    {"gif_add_surface", 3, nullptr},
    {"gif_save", 2, nullptr},
    {"gif_save_buffer", 1, nullptr},
    {"gif_open", -1, nullptr},
    {"alarm_set", 2, nullptr},
    {"alarm_get", 1, nullptr},
    {"variable_global_exists", 1, nullptr},
    {"variable_global_get", 1, nullptr},
    {"variable_global_set", 2, nullptr},
    {"variable_instance_exists", 2, nullptr},
    {"variable_instance_get", 2, nullptr},
    {"variable_instance_set", 3, nullptr},
    {"variable_instance_get_names", 1, nullptr},
    {"variable_instance_names_count", 1, nullptr},
    {"variable_struct_exists", 2, nullptr},
    {"variable_struct_get", 2, nullptr},
    {"variable_struct_set", 3, nullptr},
    {"variable_struct_set_pre", 3, nullptr},
    {"variable_struct_set_post", 3, nullptr},
    {"variable_struct_get_names", 1, nullptr},
    {"variable_struct_names_count", 1, nullptr},
    {"variable_struct_remove", 2, nullptr},
    {"static_get", 1, nullptr},
    {"static_set", 2, nullptr},
    {"gc_collect", 0, nullptr},
    {"gc_enable", 1, nullptr},
    {"gc_is_enabled", 0, nullptr},
    {"gc_get_stats", 0, nullptr},
    {"gc_target_frame_time", 1, nullptr},
    {"gc_get_target_frame_time", 1, nullptr},
    {"clipboard_has_text", 0, nullptr},
    {"clipboard_set_text", 1, nullptr},
    {"clipboard_get_text", 0, nullptr},
    {"date_current_datetime", 0, nullptr},
    {"date_create_datetime", 6, nullptr},
    {"date_valid_datetime", 6, nullptr},
    {"date_inc_year", 2, nullptr},
    {"date_inc_month", 2, nullptr},
    {"date_inc_week", 2, nullptr},
    {"date_inc_day", 2, nullptr},
    {"date_inc_hour", 2, nullptr},
    {"date_inc_minute", 2, nullptr},
    {"date_inc_second", 2, nullptr},
    {"date_get_year", 1, nullptr},
    {"date_get_month", 1, nullptr},
    {"date_get_week", 1, nullptr},
    {"date_get_day", 1, nullptr},
    {"date_get_hour", 1, nullptr},
    {"date_get_minute", 1, nullptr},
    {"date_get_second", 1, nullptr},
    {"date_get_weekday", 1, nullptr},
    {"date_get_day_of_year", 1, nullptr},
    {"date_get_hour_of_year", 1, nullptr},
    {"date_get_minute_of_year", 1, nullptr},
    {"date_get_second_of_year", 1, nullptr},
    {"date_year_span", 2, nullptr},
    {"date_month_span", 2, nullptr},
    {"date_week_span", 2, nullptr},
    {"date_day_span", 2, nullptr},
    {"date_hour_span", 2, nullptr},
    {"date_minute_span", 2, nullptr},
    {"date_second_span", 2, nullptr},
    {"date_compare_datetime", 2, nullptr},
    {"date_compare_date", 2, nullptr},
    {"date_compare_time", 2, nullptr},
    {"date_date_of", 1, nullptr},
    {"date_time_of", 1, nullptr},
    {"date_datetime_string", 1, nullptr},
    {"date_date_string", 1, nullptr},
    {"date_time_string", 1, nullptr},
    {"date_days_in_month", 1, nullptr},
    {"date_days_in_year", 1, nullptr},
    {"date_leap_year", 1, nullptr},
    {"date_is_today", 1, nullptr},
    {"date_set_timezone", 1, nullptr},
    {"date_get_timezone", 0, nullptr},
    {"game_set_speed", 2, nullptr},
    {"game_get_speed", 2, nullptr},
    {"extension_exists", 1, nullptr},
    {"extension_get_options", 1, nullptr},
    {"extension_get_option_count", 1, nullptr},
    {"extension_get_option_names", 1, nullptr},
    {"extension_get_option_value", 2, nullptr},
};

} // namespace

// The three calls append in turn, so their sequence is as binding as the sequence of rows inside a
// table. A name missing from bodies does not stop the registration: it still takes its id, and the
// ids after it stay where they belong.
void Function_Misc_Init(const std::vector<BuiltinFunction>& bodies) {
    Function_AddTable<kEvents>(bodies);
    // Leaving these rows out closes the gap instead of reserving it. window_handle, the first row
    // of the next table, is the family's 9th name normally (5 + 3 + 1) and its 6th in
    // store-platform mode (5 + 1), so ids from one mode do not fit the other.
    if (!g_RunnerSettings.storePlatform) Function_AddTable<kExternals>(bodies);
    Function_AddTable<kRows>(bodies);
}
