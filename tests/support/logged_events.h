// Event code for tests: a compiled function table whose entry n runs LoggedEvent<n>, which appends
// "n:<self id>" to the log (-1 for a self that is not an instance) and then calls the test's hook
// for n, if any. Object helpers build OBJT records whose events use those entries.
#pragma once

#include "datawin/object_chunk.h"
#include "instance/instances/instance.h"
#include "script/code/code.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace world {

constexpr int kCodeCount = 64;

inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

inline std::array<std::function<void(CInstance*, CInstance*)>, kCodeCount>& Hooks() {
    static std::array<std::function<void(CInstance*, CInstance*)>, kCodeCount> hooks;
    return hooks;
}

template <int N> void LoggedEvent(CInstance* self, CInstance* other) {
    const int32_t id = self->objectKind == OBJECT_KIND_INSTANCE ? self->id : -1;
    Log().push_back(std::to_string(N) + ":" + std::to_string(id));
    if (Hooks()[N]) Hooks()[N](self, other);
}

template <int... N> std::array<GameFunctionEntry, sizeof...(N)> MakeTable(std::integer_sequence<int, N...>) {
    return {GameFunctionEntry{"event", &LoggedEvent<N>, nullptr}...};
}

inline const std::array<GameFunctionEntry, kCodeCount>& CodeTable() {
    static const auto table = MakeTable(std::make_integer_sequence<int, kCodeCount>());
    return table;
}

// Binds code records to the table: every code index below kCodeCount runs its logged event.
inline void UseCodeTable() {
    g_GameHasCode = true;
    g_CompiledCodeTable = CodeTable().data();
    g_CompiledCodeCount = kCodeCount;
}

// Unbinds the table again, so that code records of later loads read their byte code.
inline void StopUsingCodeTable() {
    g_GameHasCode = false;
    g_CompiledCodeTable = nullptr;
    g_CompiledCodeCount = 0;
}

// Empties the log and removes every hook.
inline void ResetLog() {
    Log().clear();
    for (auto& hook : Hooks())
        hook = nullptr;
}

// "n:<id>" as the log writes it.
inline std::string Entry(int code, int32_t id) {
    return std::to_string(code) + ":" + std::to_string(id);
}

// An event of the given type and subtype whose code is entry code of the table.
inline ObjectEventInfo Event(int32_t type, int32_t subtype, int32_t code) {
    return {type, subtype, code};
}

inline ObjectInfo Object(const char* name, int32_t parent = -1, std::vector<ObjectEventInfo> events = {}) {
    ObjectInfo info;
    info.name = name;
    info.parent = parent;
    info.events = std::move(events);
    return info;
}

} // namespace world
