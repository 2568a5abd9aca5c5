// The layer instance variable over the current room's layers: it reads the id of a layer made by name,
// -1 for one made for a depth, and a write moves the instance onto the layer of that id.
#include "instance/builtins/instance_variables.h"
#include "room/layers/layer.h"
#include "room_world.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/ref_array.h"

using world::Object;

namespace {

class LayerVariableTest : public RoomWorld {
  protected:
    void SetUp() override {
        RoomWorld::SetUp();
        Variable_BuiltIn_Init();
        InstanceVariables_RegisterLayer();
    }
    void TearDown() override {
        CLayerManager::ClearRoomLayers(Run_GetCurrentRoom());
        Variable_BuiltIn_Free();
        RoomWorld::TearDown();
    }

    // One object and one empty room (record version 2), entered.
    CRoom* Enter() {
        GameInfo game;
        game.header.roomOrder = {0};
        game.header.lastInstanceId = 100100;
        game.objects = {Object("thing")};
        RoomInfo room;
        room.version = 2;
        game.rooms = {room};
        EXPECT_TRUE(Load(game));
        Run_RoomStart(0, true);
        return Run_GetCurrentRoom();
    }

    static const BuiltinVariable& Layer() { return g_BuiltinVariables[Variable_BuiltIn_Find("layer")]; }
    static double Read(CInstance* instance) {
        RValue out{};
        EXPECT_TRUE(Layer().getter(instance, ARRAY_INDEX_NONE, &out));
        return out.val;
    }
    static void Write(CInstance* instance, double id) {
        RValue value{};
        RValue_SetReal(&value, id);
        EXPECT_TRUE(Layer().setter(instance, ARRAY_INDEX_NONE, &value));
    }
};

TEST_F(LayerVariableTest, ReadsUserLayersAndAWriteMovesTheInstance) {
    CRoom* room = Enter();
    CLayer* first = CLayerManager::AddLayer(room, 10, "first");
    CLayer* second = CLayerManager::AddLayer(room, 20, "second");
    CInstance* instance = room->AddInstanceOnLayer(0, 0, first, 0);
    EXPECT_EQ(Read(instance), first->id);

    Write(instance, second->id);
    EXPECT_EQ(instance->layerId, second->id);
    EXPECT_EQ(CLayerManager::GetInstanceLayerID(room, instance->id), second->id);
    EXPECT_EQ(Read(instance), second->id);

    second->automatic = true; // as a layer made for a depth
    EXPECT_EQ(Read(instance), -1);

    Write(instance, 999); // no such layer: only the id is stored
    EXPECT_EQ(instance->layerId, 999);
    EXPECT_EQ(Read(instance), -1);
}

} // namespace
