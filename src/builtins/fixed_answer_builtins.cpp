/*
 * Lets scripts call notification, achievement, clickable, phone-tile and similar names that do
 * nothing on this platform. A single table pairs each name with its argument count, and a single
 * body serves all of them by writing 0. Registration walks the table once from top to bottom;
 * after that the table is not read again, and calls share no state.
 */
#include "builtins/fixed_answer_builtins.h"

#include "runtime/code_function.h"
#include "runtime/rvalue.h"

namespace {

// Only the name and the count vary from row to row. A built-in that needs another answer or has to
// read its arguments does not fit this table and must be registered with its own body.
struct FixedAnswerName {
    const char* name;
    int32_t argumentCount;
};

// Sixty rows, registered in the order written. Both spellings, winphone_tile_background_color and
// winphone_tile_background_colour, need a row because names are registered one by one and neither
// stands in for the other. winphone_tile_cycle_images alone has -1 in place of an exact count.
constexpr FixedAnswerName kNames[] = {
    {"display_set_windows_alternate_sync", 1},
    {"display_set_ui_visibility", 1},
    {"window_get_showborder", 0},
    {"window_get_showicons", 0},
    {"window_get_stayontop", 0},
    {"window_get_sizeable", 0},
    {"push_local_notification", 4},
    {"push_get_first_local_notification", 1},
    {"push_get_next_local_notification", 1},
    {"push_cancel_local_notification", 1},
    {"push_get_application_badge_number", 0},
    {"push_set_application_badge_number", 1},
    {"achievement_available", 0},
    {"achievement_post_score", 2},
    {"achievement_post", 2},
    {"achievement_increment", 2},
    {"achievement_event", 1},
    {"achievement_login", 0},
    {"achievement_logout", 0},
    {"achievement_reset", 0},
    {"achievement_show_achievements", 0},
    {"achievement_show", 2},
    {"achievement_show_leaderboards", 0},
    {"achievement_load_friends", 0},
    {"achievement_load_leaderboard", 4},
    {"achievement_get_pic", 1},
    {"achievement_get_info", 1},
    {"achievement_load_progress", 0},
    {"achievement_send_challenge", 5},
    {"achievement_get_challenges", 0},
    {"achievement_show_challenge_notifications", 3},
    {"achievement_login_status", 0},
    {"clickable_add", 6},
    {"clickable_add_ext", 8},
    {"clickable_change", 4},
    {"clickable_change_ext", 5},
    {"clickable_delete", 1},
    {"clickable_exists", 1},
    {"clickable_set_style", 2},
    {"Zorlik_GetPlatform", 0},
    {"os_request_permission", 1},
    {"os_check_permission", 1},
    {"winphone_tile_title", 1},
    {"winphone_tile_count", 1},
    {"winphone_tile_back_title", 1},
    {"winphone_tile_back_content", 1},
    {"winphone_tile_back_content_wide", 1},
    {"winphone_tile_front_image", 1},
    {"winphone_tile_front_image_small", 1},
    {"winphone_tile_front_image_wide", 1},
    {"winphone_tile_back_image", 1},
    {"winphone_tile_back_image_wide", 1},
    {"winphone_tile_background_color", 1},
    {"winphone_tile_background_colour", 1},
    {"winphone_tile_icon_image", 1},
    {"winphone_tile_small_icon_image", 1},
    {"winphone_tile_wide_content", 2},
    {"winphone_tile_cycle_images", -1},
    {"winphone_tile_small_background_image", 1},
    {"extension_stubfunc_real", 0},
};

} // namespace

// The arguments are unnamed because none is used: achievement_post_score with two arguments and
// achievement_login with none run the same single statement. 0 is also the answer of the querying
// names, so achievement_available and clickable_exists report nothing present.
void F_FixedAnswer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, 0);
}

// The name pointers handed over are string literals, which last as long as the program, so they
// remain valid after the loop ends.
void FixedAnswer_InitFunctions() {
    for (const FixedAnswerName& entry : kNames)
        Function_Add(entry.name, F_FixedAnswer, entry.argumentCount);
}
