#include "runner/errors/error_dialog.h"

#include "base/time/timing.h"
#include "debug/debug_event.h"
#include "debug/link/debug_link.h"
#include "platform/window/window.h"
#include "runner/window/message_pump.h"

ErrorDialogBox g_ErrorDialogBox = PlatformWindow_ShowMessageBox;

namespace {

constexpr int kSettleSleep = 100000;
constexpr const char* kTitle = "Code Error";
constexpr const char* kCleared = " ";

enum Button { BUTTON_COPY, BUTTON_CLEAR, BUTTON_ABORT, BUTTON_IGNORE };
constexpr const char* kButtons[] = {"Copy", "Clear", "Abort", "Ignore"};

// The form's text and its layout live here while the dialog may show them.
ErrorForm g_form;
std::string g_formText;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

std::string ErrorDialog_LayOut(const char* text) {
    std::string out = "\r\n" + std::string(43, '_') + "\r\n";
    // Sized from the text itself: every tab grows to seven characters.
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        if (*c == '\t') {
            out.append(7, ' ');
        } else if (IsLineEnd(*c)) {
            out += "\r\n";
            if (IsLineEnd(c[1])) ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

int ErrorDialog_Run(ErrorForm* form, ErrorDialogBox box) {
    const int buttonCount = form->ignorable ? 4 : 3;
    for (;;) {
        const char* shown = form->text != nullptr ? form->text : kCleared;
        switch (box(kTitle, shown, kButtons, buttonCount)) {
        case BUTTON_COPY:
            if (form->text != nullptr) PlatformWindow_SetClipboardText(form->text);
            break;
        case BUTTON_CLEAR:
            form->text = nullptr;
            break;
        case BUTTON_ABORT:
            return 1;
        default: // Ignore, closed, or no box at all
            return 0;
        }
    }
}

int ErrorDialog_Show(ErrorForm* form) {
    if (Debug_BreakOnError()) Debug_BreakIntoNativeDebugger();
    Timing_SleepMicroseconds(kSettleSleep, false);
    Runner_ProcessMessages();
    Timing_SleepMicroseconds(kSettleSleep, false);
    Runner_ProcessMessages();
    return ErrorDialog_Run(form, g_ErrorDialogBox);
}

bool Error_ShowDialog(const char* text, bool ignorable) {
    g_formText = ErrorDialog_LayOut(text);
    g_form.text = g_formText.c_str();
    g_form.ignorable = ignorable;
    if (Debug_IsConnected()) {
        // The debugger shows the error in place of the dialog: the game holds until it resumes.
        Debug_HoldOnScriptError(text);
        return false;
    }
    return ErrorDialog_Show(&g_form) == 1;
}
