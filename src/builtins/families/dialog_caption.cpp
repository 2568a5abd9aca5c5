/*
 * Holds one caption string for the whole process, built on first use; setting it copies the text
 * in, and reading it lends a pointer into that string.
 */
#include "builtins/families/dialog_caption.h"

#include "runtime/state/loaded_game.h"

#include <string>

namespace {

std::string& Caption() {
    static std::string caption;
    return caption;
}

} // namespace

const char* Dialog_EngineCaption() {
    return g_LoadedGame.displayName != nullptr ? g_LoadedGame.displayName : "Made with Kelvane";
}

void Dialog_SetCaption(const char* text) {
    Caption() = text != nullptr ? text : "";
}

// The pointer is good only until the next Dialog_SetCaption, which may move the string's storage.
const char* Dialog_Caption() {
    return Caption().c_str();
}
