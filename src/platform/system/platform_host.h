// Facts about the host's screen, network, locale and kernel, and starting a program without a
// shell. Each answers a fallback when the host cannot tell.
#pragma once

#include <string>
#include <vector>

// The screen's horizontal and vertical pixels per inch; false (nothing written) when the video
// system cannot tell.
bool PlatformHost_GetDpi(float* x, float* y);
// Whether an interface other than loopback is up and has an address.
bool PlatformHost_IsNetworkConnected();
// The user's locale name as the environment gives it (LC_ALL, LC_MESSAGES, then LANG), for
// example "en_GB.UTF-8"; empty when none is set.
std::string PlatformHost_GetLocaleName();
// The kernel's release text (uname), for example "6.1.0-13-amd64"; empty when unknown.
std::string PlatformHost_GetKernelRelease();
// Starts arguments[0], found on the search path, with exactly these arguments (no shell reads them)
// and does not wait for it: true when it started. A started program that has ended is reaped by the
// next call. Main thread only.
bool PlatformHost_Start(const std::vector<std::string>& arguments);
