// A small world for variable-access tests: the collector's test world with a global struct that has
// slots, three built-in variables (instance x and id, game-wide room), objects obj_parent (0),
// obj_child (1, a child of 0) and obj_lonely (2), a current room, and helpers that make instances and
// structs. Tear-down unlinks everything so that the collector frees it.
#pragma once

#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/room_instances.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/registries/code_variable.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/variable_access.h"
#include "support/gc_test_world.h"
#include "support/script_error.h"

#include <vector>

namespace vartest {

inline bool GetX(QXObjectBase* self, int32_t, RValue* out) {
    out->kind = RVK_NUMBER;
    out->val = static_cast<CInstance*>(self)->x;
    return true;
}

inline bool SetX(QXObjectBase* self, int32_t, RValue* value) {
    static_cast<CInstance*>(self)->x = static_cast<float>(value->val);
    return true;
}

inline bool GetId(QXObjectBase* self, int32_t, RValue* out) {
    out->kind = RVK_REF;
    out->v64 =
        static_cast<int64_t>(0x7FF80000) << 32 | static_cast<uint32_t>(static_cast<CInstance*>(self)->id);
    return true;
}

inline bool GetRoom(QXObjectBase*, int32_t, RValue* out) {
    out->kind = RVK_NUMBER;
    out->val = 3;
    return true;
}

inline RValue Number(double n) {
    RValue value{};
    value.kind = RVK_NUMBER;
    value.val = n;
    return value;
}

inline RValue Unset() {
    RValue value{};
    value.kind = RVK_UNSET;
    return value;
}

// Member id of object (element index) as a number, expecting the read to succeed.
inline double ReadNumber(QXObjectBase* object, int32_t id, int32_t index = ARRAY_INDEX_NONE) {
    RValue out = Unset();
    EXPECT_TRUE(Variable_GetValue(object, id, index, &out, false, false));
    EXPECT_EQ(RValue_GetKind(&out), RVK_NUMBER);
    return out.val;
}

// Writes the number into member id of object (element index), expecting the write to succeed.
inline void Write(QXObjectBase* object, int32_t id, double value, int32_t index = ARRAY_INDEX_NONE) {
    RValue number = Number(value);
    EXPECT_TRUE(Variable_SetValue(object, id, index, &number));
}

constexpr int32_t kX = 0;
constexpr int32_t kId = 1;
constexpr int32_t kRoom = 2;
constexpr int32_t kParent = 0;
constexpr int32_t kChild = 1;
constexpr int32_t kLonely = 2;

class VariableWorld : public gctest::World {
  protected:
    void SetUp() override {
        World::SetUp();
        global->denseCount = 8; // the loader sizes the global struct for the game's globals
        Variable_BuiltIn_Init();
        Variable_BuiltIn_Add("x", GetX, SetX);
        Variable_BuiltIn_Add("id", GetId, nullptr);
        g_InstanceBuiltinCount = g_BuiltinVariableCount;
        Variable_BuiltIn_Add("room", GetRoom, nullptr);
        Code_Variable_InitTables(0, 8);
        Object_Init();
        for (const char* name : {"obj_parent", "obj_child", "obj_lonely"})
            Object_Get(Object_AddInternal())->SetName(name);
        Object_Get(kChild)->parent = Object_Get(kParent);
        Object_Get(kChild)->parentIndex = kParent;
        Room_Current = &room;
    }

    void TearDown() override {
        Room_Current = nullptr;
        ChangedInstanceList.Free();
        ActivationChangeList.Free();
        room.active = CRoomInstanceList{};
        for (CInstance* instance : instances) {
            InstanceMap_Remove(instance);
            instance->RemoveFromLists();
        }
        // The instances go in a collection of their own first: the prototype they share stays a root
        // (where the instance layer's root source is installed) until a collection after the last of
        // them, which the world's own end runs.
        GC_FullCollect();
        Object_Free();
        Code_Variable_FreeTables();
        Variable_BuiltIn_Free();
        World::TearDown();
    }

    // An instance of an object, in the id map and, when inRoom, at the end of the room's active list.
    CInstance* MakeInstance(int32_t id, int32_t objectIndex, bool inRoom = true) {
        CInstance* instance = new CInstance(0, 0, id, objectIndex, true);
        InstanceMap_Add(instance);
        instances.push_back(instance);
        if (inRoom) room.active.Append(instance);
        return instance;
    }

    static int32_t VariableId(const char* name) { return Code_Variable_FindOrAdd(name); }

    CRoomInstances room;
    std::vector<CInstance*> instances;
};

} // namespace vartest
