/*
 * Forwards section calls to a copied pair of hooks, each tested for null, so calls before
 * installation do nothing.
 */
#include "runtime/state/profiler_section.h"

bool g_ProfilerActive = false;

namespace {
ProfilerSectionHooks s_hooks{};
} // namespace

void Profiler_SetSectionHooks(const ProfilerSectionHooks& hooks) {
    s_hooks = hooks;
}

void Profiler_PushSection(int32_t kind, int32_t id) {
    if (s_hooks.push != nullptr) s_hooks.push(kind, id);
}

void Profiler_EndSection() {
    if (g_ProfilerActive && s_hooks.pop != nullptr) s_hooks.pop();
}
