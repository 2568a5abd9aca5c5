// The server's answer to the WebSocket upgrade request, as the client checks it.
#pragma once

#include <string>

// Checks a server's answer to the upgrade request (its header text up to the blank line): status 101,
// "Upgrade: websocket", a "Connection" holding "Upgrade", the accept value of the key sent, and no
// sub-protocol other than one of those asked for (protocol: a comma-separated list; empty: none). Names
// and the keywords compare without case, protocol names with it; values are trimmed. Null when
// acceptable, else the failure.
const char* WebSocket_CheckUpgradeAnswer(const std::string& answer, const std::string& accept,
                                         const std::string& protocol);
