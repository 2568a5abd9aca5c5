// What the runner installs of its own, seen from the layers below: the mouse in GUI coordinates follows
// the GUI's placement on the window, and message boxes carry the window's caption.
#include "base/memory/memory_manager.h"
#include "gfx/surface/app_surface.h"
#include "input/builtins/input_builtins.h"
#include "input/input_messages.h"
#include "input/input_step.h"
#include "io/extension_link.h"
#include "runner/run/runner_hooks.h"
#include "runner/state/window_state.h"
#include "runner/window/window_commands.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"
#include "script/extensions/runner_interface.h"
#include "storage/show_message.h"
#include "support/builtin_by_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_shownBox;

int RecordingBox(const char* title, const char* text, const char* const* buttons, int count) {
    g_shownBox = {title, text};
    for (int i = 0; i < count; ++i)
        g_shownBox.emplace_back(buttons[i]);
    return 0;
}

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

// An extension's message box is titled with the caption the game gave its window, not its display name.
TEST(RunnerHooks, MessageBoxesCarryTheWindowCaption) {
    Runner_Install();
    const PlatformMessageBox platformBox = g_PlatformMessageBox;
    g_PlatformMessageBox = RecordingBox;
    const char* displayName = g_LoadedGame.displayName;
    g_LoadedGame.displayName = "Hornclash";
    Window_SetCaption("Hornclash - level 3");
    QXRunnerInterface table{};
    Io_ExtensionServices().fillRunnerInterface(&table);
    table.ShowMessage("Achievement unlocked");
    EXPECT_EQ(g_shownBox, (std::vector<std::string>{"Hornclash - level 3", "Achievement unlocked", "OK"}));

    MemoryManager_Free(g_Window.caption);
    g_Window.caption = nullptr;
    Platform_ShowMessage(nullptr);
    EXPECT_EQ(g_shownBox, (std::vector<std::string>{"", "", "OK"}));
    g_LoadedGame.displayName = displayName;
    g_PlatformMessageBox = platformBox;
}

} // namespace
