// A small game world for instance tests: objects loaded from an OBJT chunk made with the data file
// writer, a current room, and event code that logs each run (support/logged_events.h).
#pragma once

#include "base/data/data_image.h"
#include "base/memory/memory_manager.h"
#include "datawin/image.h"
#include "datawin/object_chunk.h"
#include "datawin/writer.h"
#include "input/input_access.h"
#include "instance/collision/collision_mode.h"
#include "instance/events/event_input.h"
#include "instance/events/timeline.h"
#include "instance/instances/collision_tree.h"
#include "instance/instances/event_dispatch.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_id_map.h"
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "instance/instances/object_load.h"
#include "instance/instances/pending_lists.h"
#include "instance/instances/room_instances.h"
#include "instance/instances/run_pending.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/values/rvalue.h"
#include "script/code/code.h"
#include "sprite/sprite.h"
#include "support/logged_events.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace world {

// The body of the first chunk with the given tag, as the loader's walk hands it over.
inline CDataReader ChunkBody(CDataImage& image, const char* tag) {
    for (uint32_t at = 8; at + 8 <= image.Size();) {
        const uint32_t size = image.U32At(at + 4);
        if (std::memcmp(image.Bytes() + at, tag, 4) == 0) return image.Range(at + 8, at + 8 + size);
        at += 8 + size;
    }
    return image.Range(image.Size(), image.Size());
}

// A sprite whose mask is the given rows ('#' set); its box is the tight bound of the set pixels.
inline int32_t MaskSprite(const std::vector<std::string>& rows, int32_t ox, int32_t oy,
                          SpriteCollisionKind kind) {
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    sprite->width = static_cast<int32_t>(rows[0].size());
    sprite->height = static_cast<int32_t>(rows.size());
    sprite->xOrigin = ox;
    sprite->yOrigin = oy;
    sprite->frameCount = 1;
    sprite->preciseFlag = kind == SPRITE_COLLISION_PRECISE;
    sprite->rotatedRectFlag = kind == SPRITE_COLLISION_ROTATED_RECT;
    const int32_t rowBytes = (sprite->width + 7) / 8;
    auto* bits =
        static_cast<uint8_t*>(MemoryManager_Alloc(rowBytes * sprite->height, __FILE__, __LINE__, true));
    float left = 1e9f, top = 1e9f, right = -1, bottom = -1;
    for (int32_t v = 0; v < sprite->height; ++v) {
        for (int32_t u = 0; u < sprite->width; ++u) {
            if (rows[v][u] != '#') continue;
            bits[v * rowBytes + u / 8] |= 0x80 >> (u % 8);
            left = std::min(left, float(u));
            right = std::max(right, float(u));
            top = std::min(top, float(v));
            bottom = std::max(bottom, float(v));
        }
    }
    sprite->bboxLeft = left;
    sprite->bboxTop = top;
    sprite->bboxRight = right;
    sprite->bboxBottom = bottom;
    sprite->runtimeMasks =
        static_cast<SpriteMask*>(MemoryManager_Alloc(sizeof(SpriteMask), __FILE__, __LINE__, true));
    sprite->runtimeMasks[0] = {rowBytes * sprite->height, bits};
    sprite->runtimeMaskCount = 1;
    sprite->ownsMasks = 1;
    return index;
}

} // namespace world

class InstanceWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset();
        g_GCEnabled = false;
        world::UseCodeTable();
        m_room = std::make_unique<CRoomInstances>();
        Room_Current = m_room.get();
    }

    void TearDown() override {
        Room_Current = nullptr;
        m_room.reset();
        Instance_DeleteAll();
        Reset();
        // Code records of later loads read their own byte code again.
        world::StopUsingCodeTable();
        g_GCEnabled = true; // the default, which other fixtures of a folder rely on
    }

    static void Reset() {
        Run_PendingRoomAction = -1;
        ActivationChangeList.Free();
        ChangedInstanceList.Free();
        DepthChangedList.Free();
        CollisionTree_Reset();
        CollisionTree_AllObjectsTracked = false;
        Collision_RollbackActive = false;
        TimeLine_Free();
        Event_SetWindowVisibleTest(nullptr);
        IO_Clear();
        ObjectLists_Free();
        Object_Free();
        Sprite_Free();
        world::ResetLog();
        g_CodeErrorsMuted = false;
        g_CodeErrorSeen = false;
        g_CurrentEvent = {-1, -1, -1};
        g_LoadedGame = LoadedGame{};
        Room_DeathCount = 0;
        Room_MarkedCount = 0;
    }

    // Writes the objects as an OBJT chunk for the byte-code version and loads it; false when the
    // loader refused the file. The image stays held for the test.
    bool LoadObjects(const std::vector<ObjectInfo>& objects, uint8_t version = 17) {
        CDataWinWriter writer;
        DataWin_WriteObjects(writer, objects, version);
        return LoadBytes(writer.Finish(), version);
    }

    bool LoadBytes(const std::vector<uint8_t>& bytes, uint8_t version = 17) {
        g_LoadedGame.bytecodeVersion = version;
        m_image = DataWin_ToImage(bytes);
        CDataReader body = world::ChunkBody(*m_image, "OBJT");
        Object_Load(body);
        if (m_image->Failed()) return false;
        EXPECT_TRUE(ObjectLists_Build());
        return true;
    }

    // A sprite of frames w x h pixels with its origin at (0, 0), colliding by its whole box.
    static int32_t BoxSprite(int32_t w, int32_t h, int32_t frames = 1) {
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(index);
        sprite->width = w;
        sprite->height = h;
        sprite->frameCount = frames;
        sprite->preciseFlag = 0;
        sprite->bboxRight = static_cast<float>(w - 1);
        sprite->bboxBottom = static_cast<float>(h - 1);
        return index;
    }

    CInstance* Create(int32_t object, float x = 0, float y = 0) {
        return m_room->CreateInstance(x, y, object);
    }

    // Calls a built-in's function with self as self and other; the result is held for the caller.
    static testvalues::Held CallEntry(BuiltinFunctionPtr function, QXObjectBase* self,
                                      std::vector<RValue> args) {
        testvalues::Held result;
        function(result.get(), self, self, static_cast<int32_t>(args.size()), args.data());
        return result;
    }
    // The same for a built-in that answers a number: that number.
    static double EntryNumber(BuiltinFunctionPtr function, QXObjectBase* self, std::vector<RValue> args) {
        testvalues::Held result = CallEntry(function, self, std::move(args));
        EXPECT_EQ(RValue_GetKind(result.get()), RVK_NUMBER);
        return result->val;
    }

    static std::vector<std::string>& Log() { return world::Log(); }
    static std::function<void(CInstance*, CInstance*)>& Hook(int code) { return world::Hooks()[code]; }

    std::unique_ptr<CRoomInstances> m_room;
    std::unique_ptr<CDataImage> m_image;
};
