/*
 * Registers the interaction built-ins from three constant tables, added one after another. A row
 * either carries its own body or leaves it null, to be found by name in the list the caller
 * passes. The dialog caption is set first, from the loaded game, so the game's header must have
 * been read before this runs. The same loaded game decides whether the middle table is added at
 * all.
 */
#include "builtins/families/interaction_functions.h"

#include "builtins/families/dialog_caption.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/state/loaded_game.h"

namespace {

// Does nothing; the result stays undefined.
void F_Empty(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {}

// A null body means the row is bound by its name, so a spelling that differs from the one in
// bodies ends in the "not available yet" body instead of a build error.
constexpr BuiltinRow kDialogsAndKeys[] = {
    {"show_message", 1, nullptr},
    {"show_question", 1, nullptr},
    {"show_message_async", 1, nullptr},
    {"show_question_async", 1, nullptr},
    {"show_error", 2, nullptr},
    {"show_info", 0, nullptr},
    {"load_info", 1, nullptr},
    {"highscore_clear", 0, nullptr},
    {"highscore_add", 2, nullptr},
    {"highscore_value", 1, nullptr},
    {"highscore_name", 1, nullptr},
    {"draw_highscore", 4, nullptr},
    {"get_integer", 2, nullptr},
    {"get_integer_async", 2, nullptr},
    {"get_string", 2, nullptr},
    {"get_string_async", 2, nullptr},
    {"get_login_async", 2, nullptr},
    {"get_open_filename", 2, nullptr},
    {"get_save_filename", 2, nullptr},
    {"get_open_filename_ext", 4, nullptr},
    {"get_save_filename_ext", 4, nullptr},
    {"keyboard_get_numlock", 0, nullptr},
    {"keyboard_set_numlock", 1, nullptr},
    {"keyboard_key_press", 1, nullptr},
    {"keyboard_key_release", 1, nullptr},
    {"keyboard_set_map", 2, nullptr},
    {"keyboard_get_map", 1, nullptr},
    {"keyboard_unset_map", 0, nullptr},
    {"keyboard_check", 1, nullptr},
    {"keyboard_check_pressed", 1, nullptr},
    {"keyboard_check_released", 1, nullptr},
    {"keyboard_check_direct", 1, nullptr},
    {"mouse_check_button", 1, nullptr},
    {"mouse_check_button_pressed", 1, nullptr},
    {"mouse_check_button_released", 1, nullptr},
    {"mouse_wheel_up", 0, nullptr},
    {"mouse_wheel_down", 0, nullptr},
};

// These rows stand apart from the others because they are registered on a condition; their body is
// given here and needs no entry in bodies.
constexpr BuiltinRow kVirtualKeyboard[] = {
    {"keyboard_virtual_show", 4, F_Empty},
    {"keyboard_virtual_hide", 0, F_Empty},
    {"keyboard_virtual_status", 0, F_Empty},
    {"keyboard_virtual_height", 0, F_Empty},
};

constexpr BuiltinRow kClearing[] = {
    {"keyboard_clear", 1, nullptr},
    {"mouse_clear", 1, nullptr},
    {"io_clear", 0, nullptr},
    {"device_mouse_dbclick_enable", 0, nullptr},
    {"browser_input_capture", 1, F_Empty},
};

} // namespace

void Function_Interaction_Init(const std::vector<BuiltinFunction>& bodies) {
    Dialog_SetCaption(Dialog_EngineCaption());
    Function_AddTable<kDialogsAndKeys>(bodies);
    // The place of this call matters as well as its condition: keyboard_clear is the family's 38th
    // name without these four rows and its 42nd with them, and every later id shifts by the same
    // four.
    if (g_LoadedGame.newerLayout) Function_AddTable<kVirtualKeyboard>(bodies);
    Function_AddTable<kClearing>(bodies);
}
