/*
 * Three getters answer a device or frame figure as a real through Answer, whose constant true lets
 * each one set the result and report success in a single statement; none of the names gets a
 * setter.
 */
#include "runner/builtins/frame_variables.h"

#include "gfx/device/device.h"
#include "runner/state/frame_state.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/rvalue.h"

namespace {

bool Answer(RValue* out, double number) {
    RValue_SetReal(out, number);
    return true;
}

// The sample counts the device offers for render targets, as the mask of 2, 4, 8 and 16.
bool GV_DisplayAA(QXObjectBase*, int32_t, RValue* out) {
    return Answer(out, GR_D3D_GetDeviceState().multisampleLevels);
}
bool GV_DeltaTime(QXObjectBase*, int32_t, RValue* out) {
    return Answer(out, static_cast<double>(g_RunFrame.stepDelta));
}
// The answer is 1 whatever the device or frame state.
bool GV_WebGLEnabled(QXObjectBase*, int32_t, RValue* out) {
    return Answer(out, 1);
}

} // namespace

void RunnerVariables_RegisterFrame() {
    Variable_BuiltIn_Add("display_aa", GV_DisplayAA, nullptr);
    Variable_BuiltIn_Add("delta_time", GV_DeltaTime, nullptr);
    Variable_BuiltIn_Add("webgl_enabled", GV_WebGLEnabled, nullptr);
}
