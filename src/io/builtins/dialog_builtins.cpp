/*
 * Puts message, question and input dialogs in front of the player for scripts. A modal call fills
 * a request, runs the platform dialog inside WithDebuggerServed, clears the input state through
 * IO_Clear and only then turns the outcome into a script value. An asynchronous call hands its
 * texts to an InputQuery_Start function and answers the number that function returns, without
 * waiting for the player. Dialog_InitFunctions binds the script names to the handlers, and no
 * handler reads an argument beyond the count it is registered with.
 */
#include "io/builtins/dialog_builtins.h"

#include "base/console/console.h"
#include "builtins/families/dialog_caption.h"
#include "debug/link/debug_link.h"
#include "input/input_access.h"
#include "io/dialog/input_query.h"
#include "platform/window/dialog.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/value_text.h"
#include "runtime/state/debug_event_log.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "script/vm/vm_debugger.h"

#include <cstdlib>

namespace {

// Runs the dialog with the debugger served meanwhile when one is connected.
template <typename F> void WithDebuggerServed(F&& dialog) {
    // The connection is sampled once, so the start and the stop stay paired even if the debugger
    // connects or drops while the dialog is open.
    const bool serve = VM_DebuggerConnected();
    if (serve) Debugger_StartModalThread();
    // The stop sits in a destructor so that it also runs when the dialog call leaves by an
    // exception.
    struct Stop {
        bool serve;
        ~Stop() {
            if (serve) Debugger_StopModalThread();
        }
    } stop{serve};
    dialog();
}

// Called before the dialog opens, because the modal call blocks and the event would otherwise
// appear only after the player had answered. Only show_message and show_question log it.
void LogModalEvent() {
    if (VM_DebuggerConnected() && Debug_EventsOn()) Debug_LogEvent(1, "Show modal dialog");
}

// The input dialog's answer; false on Cancel (or when none could be shown).
bool AskText(RValue* args, std::string* text) {
    DialogRequest request;
    request.kind = DIALOG_INPUT;
    request.title = Dialog_Caption();
    request.message = Arg_GetString(args, 0);
    // SIZE_MAX lifts the unit limit for the default text, leaving kDialogTextMax as the one bound;
    // the text the player enters is held to both limits below.
    request.text = Dialog_CutText(RValue_ToStdString(&args[1]), SIZE_MAX, kDialogTextMax);
    DialogAnswer answer;
    DialogOutcome outcome = DIALOG_UNAVAILABLE;
    WithDebuggerServed([&] { outcome = PlatformDialog_BackEnd().RunModal(request, &answer); });
    // Clearing comes before the early return, so a cancelled or unavailable dialog resets the
    // input state as well.
    IO_Clear();
    if (outcome == DIALOG_UNAVAILABLE) Dialog_LogUnavailable("input");
    // DIALOG_ANSWERED alone is not enough, since the player may have answered by cancelling:
    // answer.ok must be set too. On false, *text is left untouched.
    if (outcome != DIALOG_ANSWERED || !answer.ok) return false;
    *text = Dialog_CutText(answer.text, kDialogEnteredUnitsMax, kDialogTextMax);
    return true;
}

void F_ShowMessage(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::string text = RValue_ToStdString(&args[0]);
    LogModalEvent();
    DialogOutcome outcome = DIALOG_UNAVAILABLE;
    WithDebuggerServed([&] { outcome = PlatformDialog_BackEnd().ShowMessage(Dialog_Caption(), text); });
    IO_Clear();
    if (outcome == DIALOG_UNAVAILABLE) Dialog_LogUnavailable("message");
}

void F_ShowQuestion(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    DialogRequest request;
    request.kind = DIALOG_QUESTION;
    request.title = Dialog_Caption();
    request.message = RValue_ToStdString(&args[0]);
    LogModalEvent();
    DialogAnswer answer;
    DialogOutcome outcome = DIALOG_UNAVAILABLE;
    WithDebuggerServed([&] { outcome = PlatformDialog_BackEnd().RunModal(request, &answer); });
    IO_Clear();
    // The finished event is logged only for a question that could be shown; otherwise answer holds
    // nothing from the player.
    if (outcome == DIALOG_UNAVAILABLE)
        Dialog_LogUnavailable("question");
    else
        Dialog_LogQuestionFinished(answer.ok);
    // A refusal and a dialog that could not be shown both answer 0, so a script cannot tell them
    // apart.
    RValue_SetReal(result, outcome == DIALOG_ANSWERED && answer.ok ? 1 : 0);
}

void F_GetString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    std::string text;
    // Cancel gives the same empty string as confirming an empty field.
    RValue_SetString(result, AskText(args, &text) ? text.c_str() : "");
}

void F_GetInteger(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    std::string text;
    // atof takes the leading number and does no rounding: "12abc" gives 12, "2.5" gives 2.5, and
    // text that starts with no number gives 0.
    if (AskText(args, &text)) RValue_SetReal(result, std::atof(text.c_str()));
}

void F_ShowMessageAsync(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::string text = RValue_ToStdString(&args[0]);
    RValue_SetReal(result, InputQuery_StartMessage(Dialog_Caption(), text.c_str()));
    IO_Clear();
}

void F_ShowQuestionAsync(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::string text = RValue_ToStdString(&args[0]);
    RValue_SetReal(result, InputQuery_StartQuestion(Dialog_Caption(), text.c_str()));
    IO_Clear();
}

// get_string_async and get_integer_async alike.
void F_GetStringAsync(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::string message = Arg_GetString(args, 0);
    const std::string defaultText = RValue_ToStdString(&args[1]);
    RValue_SetReal(result, InputQuery_StartAsync(Dialog_Caption(), message.c_str(), defaultText.c_str()));
}

void F_GetLoginAsync(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::string userName = Arg_GetString(args, 0);
    const std::string password = Arg_GetString(args, 1);
    RValue_SetReal(result, InputQuery_StartLogin(userName.c_str(), password.c_str()));
}

// Raises the message as the script error, literally; the abort flag is read and not used.
void F_ShowError(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const std::string message = Arg_GetString(args, 0);
    Arg_GetBool(args, 1);
    Code_RaiseErrorText(message.c_str());
    if (Debug_EventsOn()) Debug_LogEvent(1, "Show error");
}

void F_ShowInfo(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    DebugConsole().Output("show_info(str) not supported\n");
    IO_Clear();
}

void F_LoadInfo(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    DebugConsole().Output("load_info(str) not supported\n");
    RValue_SetReal(result, 0);
}

} // namespace

void Dialog_InitFunctions() {
    Function_Add("show_message", F_ShowMessage, 1);
    Function_Add("show_question", F_ShowQuestion, 1);
    Function_Add("show_message_async", F_ShowMessageAsync, 1);
    Function_Add("show_question_async", F_ShowQuestionAsync, 1);
    Function_Add("show_error", F_ShowError, 2);
    Function_Add("show_info", F_ShowInfo, 0);
    Function_Add("load_info", F_LoadInfo, 1);
    Function_Add("get_integer", F_GetInteger, 2);
    // Shares the handler of get_string_async, so the request carries nothing that marks it as
    // numeric.
    Function_Add("get_integer_async", F_GetStringAsync, 2);
    Function_Add("get_string", F_GetString, 2);
    Function_Add("get_string_async", F_GetStringAsync, 2);
    Function_Add("get_login_async", F_GetLoginAsync, 2);
}
