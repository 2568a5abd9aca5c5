// The certificates that outgoing TLS connections (HTTPS requests, secure WebSocket clients) trust.
//
// By default the system's store; a file of extra PEM authorities can be named (tests name their own
// authority this way). Verification of the peer and its host name always stays on. Any thread.
#pragma once

#include <string>

// Names a PEM file whose authorities are trusted in place of the system's store; empty restores the
// system's store.
void PlatformTls_SetCaFile(const std::string& path);
// The named file, or empty for the system's store.
std::string PlatformTls_CaFile();
