// The engine's plain message box: a text with an OK button only, titled with the main window's caption,
// owned by no window. Main thread only.
#pragma once

// Where the title comes from: the main window's caption (null counts as empty). The window's owner
// installs it; without it the title is empty.
using MessageCaptionSource = const char* (*)();
void Platform_SetMessageCaption(MessageCaptionSource caption);

// Shows a modal box and answers the index of the button pressed, -1 for none, -2 when no box can be
// shown (PlatformWindow_ShowMessageBox's contract).
using PlatformMessageBox = int (*)(const char* title, const char* text, const char* const* buttons, int count);
// The box Platform_ShowMessage uses; the platform's message box unless replaced (tests replace it).
extern PlatformMessageBox g_PlatformMessageBox;

// Shows the text (null counts as empty) and returns when the box is closed, or at once when no box
// can be shown.
void Platform_ShowMessage(const char* text);
