// Opening a URL in the user's browser. The URL is handed to the launcher as one argument of its own
// and never passes through a shell; only http, https and mailto URLs are opened. Main thread only.
#pragma once

#include <string>
#include <vector>

// Backslashes become '/', and runs of '/' collapse to one except the "//" after a scheme's ':'.
std::string OS_NormaliseURL(const std::string& url);

// Opens the normalised URL with the launcher ("xdg-open <url>" by default): 0 when the launcher
// succeeded, else 1. A URL of any other scheme is refused with "OpenURL: refused a URL that is not
// http, https or mailto." and a launcher failure writes "OpenURL: ShellExecute failed.", both on
// the debug console.
int OS_OpenURL(const char* url);

// Opens a "file:" URL (in any case) as OS_OpenURL opens a web URL; any other URL is refused with
// "OpenURL: refused a URL that is not a file URL." on the debug console. For url_open's own URLs of
// existing files; 0 when the launcher succeeded, else 1.
int OS_OpenFileURL(const char* url);

// The launcher: starts the command arguments[0] with the rest as its arguments, true when it started.
// Null restores the default, which starts xdg-open from the search path without a shell and without
// waiting for it, so that the game goes on while the browser opens.
using URLLauncher = bool (*)(const std::vector<std::string>& arguments);
void OS_SetURLLauncher(URLLauncher launcher);
