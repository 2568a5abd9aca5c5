// The whole built-in registry as the running game has it: every name that a family table lists has
// its owner's body by then, none is left raising "<name>() is not available yet".
#include "game/game_world.h"
#include "runtime/registries/builtin_block.h"
#include "runtime/registries/code_function.h"

#include <string>

namespace {

using BuiltinRegistryTest = GameWorld;

} // namespace

TEST_F(BuiltinRegistryTest, NoBuiltinKeepsTheNotAvailableBodyOnceTheGameRuns) {
    GAME_START(StartBuilt());
    ASSERT_GT(g_BuiltinFunctions.count, 0);
    std::string unbound;
    for (int32_t id = 0; id < g_BuiltinFunctions.count; ++id) {
        const BuiltinFunction& record = g_BuiltinFunctions.records[id];
        EXPECT_NE(record.function, nullptr) << record.name;
        if (Function_IsNotAvailableBody(record.function)) unbound += std::string(" ") + record.name;
    }
    EXPECT_TRUE(unbound.empty()) << "not available yet:" << unbound;
}
