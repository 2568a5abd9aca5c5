// The dialogs the engine shows the player: message boxes, questions, text input, a login and file
// choosers, modal or modeless.
//
// The default back end shows message boxes and modal questions through SDL, everything else through
// the zenity program, started directly (never through a shell) with each text as one "--opt=value"
// argument; a password is never put on a command line (other users of the machine can read those), so
// the login's password field starts empty. A login asks for the user name (the default filled in) and
// then for the password, one zenity dialog after the other. A modeless dialog is a child process that
// runs beside the game and is polled. Without a display or without zenity nothing is shown and the
// calls answer that (DIALOG_UNAVAILABLE). Tests install a back end of their own. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum DialogKind : int {
    DIALOG_INPUT = 0,    // a prompt, a text field with its default, OK and Cancel
    DIALOG_QUESTION = 1, // a question with Yes and No
    DIALOG_MESSAGE = 2,  // a message with OK
    DIALOG_LOGIN = 3,    // user name and password fields, OK and Cancel
};

struct DialogRequest {
    DialogKind kind = DIALOG_MESSAGE;
    std::string title;
    std::string message;  // the prompt, question or message
    std::string text;     // input: the default text; login: the default user name
    std::string password; // login: the default password (the zenity back end does not show it)
};

struct DialogAnswer {
    bool ok = false;      // OK or Yes
    std::string text;     // input: the entered text; login: the user name
    std::string password; // login
};

struct FileDialogRequest {
    bool save = false;       // a save chooser (asks before overwriting) or an open one (existing files)
    std::string filter;      // "description|pattern|description|pattern...", patterns split by ';'
    std::string defaultName; // the name the field starts with
    std::optional<std::string> folder; // the folder it starts in; none: the system's choice
    std::optional<std::string> title;  // none: the system's title
};

enum DialogOutcome : int {
    DIALOG_ANSWERED = 0,    // shown and answered (the answer tells which button)
    DIALOG_UNAVAILABLE = 1, // nothing could be shown here
};

class DialogBackEnd {
  public:
    virtual ~DialogBackEnd() = default;
    // A message box with OK, to its end.
    virtual DialogOutcome ShowMessage(const std::string& title, const std::string& text) = 0;
    // A dialog of the request, to its end.
    virtual DialogOutcome RunModal(const DialogRequest& request, DialogAnswer* answer) = 0;
    // Starts a modeless dialog; at most one is shown at a time.
    virtual DialogOutcome StartModeless(const DialogRequest& request) = 0;
    // Whether the modeless dialog has ended; its answer then.
    virtual bool PollModeless(DialogAnswer* answer) = 0;
    // A file chooser, to its end; the chosen full path (UTF-8) when answered with a file.
    virtual DialogOutcome ChooseFile(const FileDialogRequest& request, std::optional<std::string>* path) = 0;
};

// The back end in use; null restores the default.
void PlatformDialog_SetBackEnd(DialogBackEnd* backEnd);
DialogBackEnd& PlatformDialog_BackEnd();

// The default extension of a save chooser: the text after the first '.' that follows the first '|'
// of the filter, up to the next '|' or ';'; empty when the filter has no '|' or no '.' after it.
std::string PlatformDialog_DefaultExtension(const std::string& filter);

// The path a save chooser writes: the chosen path with the default extension added when its name has
// no '.'.
std::string PlatformDialog_SavePath(const std::string& filter, const std::string& chosen);

// The zenity command line of a dialog or a file chooser (program name first); for a login, its
// user-name step, which PlatformDialog_ZenityPasswordArguments follows. A save chooser asks nothing
// itself: the question before overwriting (PlatformDialog_ZenityOverwriteArguments, Yes or No about
// the file's name) follows it, once the default extension is added; No opens the chooser again.
std::vector<std::string> PlatformDialog_ZenityArguments(const DialogRequest& request);
std::vector<std::string> PlatformDialog_ZenityPasswordArguments(const DialogRequest& request);
std::vector<std::string> PlatformDialog_ZenityFileArguments(const FileDialogRequest& request);
std::vector<std::string> PlatformDialog_ZenityOverwriteArguments(const std::string& path);
// The answer from zenity's exit status and output (for a login, of its user-name step).
DialogAnswer PlatformDialog_ZenityAnswer(DialogKind kind, int exitStatus, const std::string& output);
// A login's answer: the user-name step's answer completed by the password step's status and output.
DialogAnswer PlatformDialog_ZenityLoginAnswer(const DialogAnswer& name, int exitStatus,
                                              const std::string& output);
