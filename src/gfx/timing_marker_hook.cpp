/*
 * Keeps one copied pair of callbacks for all marker scopes, testing each for null separately just
 * before its call.
 */
#include "gfx/timing_marker_hook.h"

namespace {
TimingMarkerHooks s_hooks;
} // namespace

void GR_Timing_SetHooks(const TimingMarkerHooks& hooks) {
    s_hooks = hooks;
}

TimingMarkerScope::TimingMarkerScope(uint32_t colour, const char* name) {
    if (s_hooks.begin != nullptr) s_hooks.begin(colour, name);
}

TimingMarkerScope::~TimingMarkerScope() {
    if (s_hooks.end != nullptr) s_hooks.end();
}
