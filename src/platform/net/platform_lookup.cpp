/*
 * Resolves host names without blocking the caller. Start answers a literal address at once and
 * otherwise hands the name to a detached thread; Poll reports whether the answer is there, and
 * Release ends the caller's interest at any time. Thread and caller meet only in a
 * reference-counted State guarded by its mutex, so whichever lets go last frees it.
 */
#include "platform/net/platform_lookup.h"

#include "platform/net/platform_socket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <thread>

class PlatformLookup {
  public:
    // What the lookup's thread and its poller share: the thread holds it until it has answered, so the
    // poller may give the lookup up at any time.
    struct State {
        std::mutex lock;
        // Until this is true, error and endpoints hold no answer; all three are written under the
        // lock.
        bool done = false;
        int32_t error = 0;
        std::vector<PlatformEndpoint> endpoints;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

namespace {

// Null means SystemResolve. Start reads it once, so a change affects later lookups and not those
// already running.
std::atomic<PlatformResolver> s_resolver{nullptr};

// The system's resolver: every stream address of both families, in its order, each once.
int32_t SystemResolve(const char* host, std::vector<PlatformEndpoint>* endpoints) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host, nullptr, &hints, &found);
    if (result != 0) {
        if (found != nullptr) freeaddrinfo(found);
        return result == EAI_MEMORY ? kSocketErrNoBuffers : kSocketErrHostNotFound;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        PlatformEndpoint endpoint;
        if (entry->ai_family == AF_INET) {
            endpoint.family = 4;
            std::memcpy(endpoint.address, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
        } else if (entry->ai_family == AF_INET6) {
            endpoint.family = 6;
            std::memcpy(endpoint.address, &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr, 16);
        } else {
            continue;
        }
        bool seen = false;
        // All 16 bytes are compared even for IPv4, which fills 4, so finding a repeat relies on
        // the other 12 being the same in every new endpoint.
        for (const PlatformEndpoint& other : *endpoints)
            seen = seen || (other.family == endpoint.family && std::memcmp(other.address, endpoint.address, 16) == 0);
        if (!seen) endpoints->push_back(endpoint);
    }
    freeaddrinfo(found);
    return endpoints->empty() ? kSocketErrHostNotFound : 0;
}

// An address written as text answers itself without a thread.
bool Literal(const char* host, PlatformEndpoint* endpoint) {
    if (inet_pton(AF_INET, host, endpoint->address) == 1) {
        endpoint->family = 4;
        return true;
    }
    if (inet_pton(AF_INET6, host, endpoint->address) == 1) {
        endpoint->family = 6;
        return true;
    }
    return false;
}

} // namespace

// The caller owns the result and gives it back through PlatformLookup_Release. Null means no
// thread could be started, with the last socket error set.
PlatformLookup* PlatformLookup_Start(const char* host) {
    auto lookup = std::make_unique<PlatformLookup>();
    PlatformLookup::State& state = *lookup->state;
    PlatformEndpoint literal;
    if (Literal(host, &literal)) {
        // No lock is needed, as no other thread knows this state yet. An installed resolver is not
        // asked about literals.
        state.endpoints.push_back(literal);
        state.done = true;
        return lookup.release();
    }
    const PlatformResolver resolver = s_resolver.load();
    try {
        // The name is copied because the caller's text may be gone before the thread reads it.
        std::thread([shared = lookup->state, name = std::string(host), resolver] {
            std::vector<PlatformEndpoint> endpoints;
            const int32_t error = (resolver != nullptr ? resolver : SystemResolve)(name.c_str(), &endpoints);
            // Taken only after the resolver has returned, so a poll never waits for a slow lookup.
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->error = error;
            shared->endpoints = std::move(endpoints);
            shared->done = true;
        }).detach();
    } catch (const std::system_error&) {
        PlatformSocket_SetLastError(kSocketErrNoBuffers);
        return nullptr;
    }
    return lookup.release();
}

// Returns 0 while pending, 1 with the endpoints copied out, or -1 with the last socket error set.
// The answer stays in the state, so polling again gives the same result.
int32_t PlatformLookup_Poll(PlatformLookup* lookup, std::vector<PlatformEndpoint>* endpoints) {
    PlatformLookup::State& state = *lookup->state;
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.done) return 0;
    if (state.error != 0) {
        PlatformSocket_SetLastError(state.error);
        return -1;
    }
    *endpoints = state.endpoints;
    return 1;
}

void PlatformLookup_Release(PlatformLookup* lookup) {
    // Drops just the caller's share of the state; a running thread keeps its own until it has
    // stored its answer.
    delete lookup;
}

void PlatformLookup_SetResolver(PlatformResolver resolver) {
    s_resolver.store(resolver);
}
