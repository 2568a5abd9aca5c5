// The system clipboard as UTF-8 text. Each call answers its fallback (false, empty) while the video
// system is not started.
#pragma once

#include <string>

// Whether the clipboard holds text that is not empty.
bool PlatformClipboard_HasText();
// The clipboard's text; empty when there is none.
std::string PlatformClipboard_GetText();
// Replaces the clipboard's contents; the empty text only empties it.
bool PlatformClipboard_SetText(const char* text);
