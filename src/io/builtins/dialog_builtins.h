// The message, question and input dialog built-ins: show_message, show_question, get_string and
// get_integer (modal: the game waits for the answer), their asynchronous forms show_message_async,
// show_question_async, get_string_async, get_integer_async and get_login_async (io/dialog/input_query.h),
// and show_error, show_info and load_info. Dialogs are titled with the dialog caption
// (builtins/families/dialog_caption.h). Modal dialogs clear the keyboard and mouse state afterwards, and
// while a debugger is connected they run the debugger's modal service around them. Main thread only.
#pragma once

// Registers the dialog built-ins; the interaction family binds them by name.
void Dialog_InitFunctions();
