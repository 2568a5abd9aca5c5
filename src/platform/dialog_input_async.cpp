/*
 * Holds a single pending request in g_Dialog: creating overwrites it, answering empties it, and an
 * id below 0 means that none is waiting.
 */
#include "platform/dialog_input_async.h"

#include <string>

namespace {

struct InputDialog {
    int32_t id = -1;
    std::string caption;
    std::string prompt;
    std::string text;
};

InputDialog g_Dialog;
DialogAnswerHandler g_Handler = nullptr;

} // namespace

void Dialog_SetAnswerHandler(DialogAnswerHandler handler) {
    g_Handler = handler;
}

void Dialog_CreateInputAsync(const char* caption, const char* message, const char* defaultText, int32_t id) {
    g_Dialog.id = id;
    g_Dialog.caption = caption != nullptr ? caption : "";
    g_Dialog.prompt = message != nullptr ? message : "";
    g_Dialog.text = defaultText != nullptr ? defaultText : "";
}

int32_t Dialog_InputAsyncId() {
    return g_Dialog.id;
}

const char* Dialog_InputAsyncPrompt() {
    return g_Dialog.prompt.c_str();
}

void Dialog_AnswerInputAsync(int32_t status, const char* text) {
    if (g_Dialog.id < 0) return;
    const int32_t id = g_Dialog.id;
    const std::string answer = status != 0 && text != nullptr ? text : "";
    // The id and answer are copied out and the slot is emptied before the handler runs, so a
    // dialog opened by the handler is not wiped afterwards.
    g_Dialog = InputDialog{};
    if (g_Handler != nullptr) g_Handler(id, status != 0 ? 1 : 0, answer.c_str());
}
