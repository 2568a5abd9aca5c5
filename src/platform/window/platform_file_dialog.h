// The desktop's open-file dialog, shown by the zenity program (started directly, never
// through a shell). Without zenity, or without a desktop, no dialog appears and the
// answer is "cancelled".
#pragma once

#include <string>

// Lets the user pick one existing file of any kind. Answers true with its full path
// (UTF-8), or false when the dialog was cancelled or could not be shown.
bool PlatformFileDialog_Open(std::string& path);
