// The debug-information file beside the game file: the game file's name with the extension
// ".qxdebug". Its tables belong to the code records (script/code/debug_info.h).
#pragma once

// Replaces the game file path's last extension (from its last '.') by ".qxdebug"; when that file
// exists, reads it and hands it to DebugInfo_Read. Without it the tables stay empty.
void DebugInfo_Load(const char* gameFilePath);
