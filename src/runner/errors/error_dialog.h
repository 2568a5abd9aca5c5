// The "Code Error" dialog: an error text with the buttons Copy, Clear, Abort and (when the error may
// be ignored) Ignore.
//
// Copy puts the shown text on the clipboard and Clear empties it; both leave the dialog open. Abort
// answers 1 and Ignore 0; a dialog that is closed without a button, or that cannot be shown at all,
// answers 0 as Ignore does. Main thread only.
#pragma once

#include <string>

// What the dialog shows: the laid-out text (null once cleared) and whether Ignore is offered.
struct ErrorForm {
    const char* text = nullptr;
    bool ignorable = false;
};

// The error text as the dialog lays it out: "\r\n", a line of 43 '_' and "\r\n", then the lines of
// text with each tab as 7 blanks, every line but the last ended by "\r\n". A carriage return or line
// feed ends a line and takes a directly following one with it, so any two line-end characters in a
// row make one line end.
std::string ErrorDialog_LayOut(const char* text);

// Shows a message box and answers the index of the button pressed, -1 for none, -2 when no box can
// be shown (PlatformWindow_ShowMessageBox's contract).
using ErrorDialogBox = int (*)(const char* title, const char* text, const char* const* buttons, int count);
// The box the dialog uses; the platform's message box unless replaced (tests replace it).
extern ErrorDialogBox g_ErrorDialogBox;

// Runs the dialog with the form through the box: 1 for Abort, 0 otherwise.
int ErrorDialog_Run(ErrorForm* form, ErrorDialogBox box);

// Breaks into an attached native debugger first when debug_event ("BreakOnError") asked; lets the
// window settle (sleeps 100 ms and pumps messages, twice), then runs the dialog through
// g_ErrorDialogBox.
int ErrorDialog_Show(ErrorForm* form);

// Lays the text out, fills the process's error form and shows it; true when the user chose Abort.
// While a debugger is connected it gets the text instead and the game holds until it resumes (false).
bool Error_ShowDialog(const char* text, bool ignorable);
