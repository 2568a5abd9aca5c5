// The rollback family of built-in functions and its read-only built-in variables.
#pragma once

// rollback_use_manual_start .. rollback_sync_on_frame, in registration order.
void Rollback_RegisterFunctions();
// rollback_current_frame .. rollback_api_server, at the end of the game-wide variable list.
void Rollback_RegisterVariables();
