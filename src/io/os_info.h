// What scripts can ask of the host: screen DPI, network state, the user's language and region, and
// the system's version. Main thread only.
#pragma once

// The screen's logical pixels per inch; 96 when the video system cannot tell.
float OS_GetDpiX();
float OS_GetDpiY();
bool OS_IsNetworkConnected();
// The user locale's ISO 639 language (for example "en") and ISO 3166 region (for example "GB"), at
// most 9 characters each, in a buffer of 16 bytes that the next call overwrites. Without a locale
// (or the plain "C" or "POSIX" one) the language is "en" and the region empty.
const char* OS_GetLanguage();
const char* OS_GetRegion();
// The system's version as major * 65536 + minor (the kernel's release); -1 when unknown.
double OS_GetVersion();
