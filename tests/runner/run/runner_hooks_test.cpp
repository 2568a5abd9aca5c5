// What the runner installs of its own, seen from the layers below: the mouse in GUI coordinates follows
// the GUI's placement on the window.
#include "gfx/surface/app_surface.h"
#include "input/builtins/input_builtins.h"
#include "input/input_messages.h"
#include "input/input_step.h"
#include "runner/run/runner_hooks.h"
#include "runtime/registries/code_function.h"
#include "support/builtin_by_name.h"

#include <gtest/gtest.h>

namespace {

TEST(RunnerHooks, TheMouseInGuiCoordinatesFollowsTheGuiPlacement) {
    Runner_Install();
    if (Function_FindBuiltin("device_mouse_x_to_gui") < 0) IO_InitFunctions();
    IO_Init();
    IO_OnMouseMove(40, 20);
    IO_StartStep();
    IO_StartStep();
    Matrix4& toGui = GR_Gui().windowToGui;
    toGui = Matrix_Identity();
    toGui.m[0] = 0.5f; // x' = 0.5x + 3
    toGui.m[12] = 3;
    toGui.m[5] = 2; // y' = 2y
    EXPECT_EQ(CallBuiltinNumber("device_mouse_x_to_gui", Reals({0})), 23);
    EXPECT_EQ(CallBuiltinNumber("device_mouse_y_to_gui", Reals({0})), 40);
    GR_Gui() = GuiState{};
}

} // namespace
