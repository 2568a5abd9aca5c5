// Host-name lookups that never hold up the calling thread: each runs the system's resolver on a thread
// of its own, asking for addresses of both families, and is polled. Giving a lookup up never waits for
// the resolver; its thread ends on its own.
#pragma once

#include <cstdint>
#include <vector>

// One address to connect to: its family (4 or 6) and its bytes in network order (an IPv4 address in
// the first four).
struct PlatformEndpoint {
    int32_t family = 4;
    uint8_t address[16] = {};
};

class PlatformLookup;

// Starts looking up a host name (a dotted IPv4 or an IPv6 address text is its own answer). Null when no
// thread could be started for it (the error recorded as the thread's last socket error).
[[nodiscard]] PlatformLookup* PlatformLookup_Start(const char* host);
// 0 while the lookup runs; 1 when it found addresses, *endpoints then holding them in the order the
// resolver gave (the order to try them in); -1 when the name has none or the resolver failed, the error
// recorded (kSocketErrHostNotFound for a name that has no address).
int32_t PlatformLookup_Poll(PlatformLookup* lookup, std::vector<PlatformEndpoint>* endpoints);
// Gives the lookup up (null: nothing); it must not be polled again.
void PlatformLookup_Release(PlatformLookup* lookup);

// For tests: a function the lookups run in place of the system's resolver (null puts it back). It
// answers 0 with the addresses, or an error code. Set it while no lookup runs.
using PlatformResolver = int32_t (*)(const char* host, std::vector<PlatformEndpoint>* endpoints);
void PlatformLookup_SetResolver(PlatformResolver resolver);
