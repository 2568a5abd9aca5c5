// A collector world for tests of the sequence family: objects a test keeps are stored in the
// world's global object, members are read and written as script code does, and the sequence, curve
// and instance tables are emptied before the world goes.
#pragma once

#include "runtime/registries/code_variable.h"
#include "runtime/values/variable_access.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/tracks/keyframe_store.h"
#include "support/gc_test_world.h"

#include <gtest/gtest.h>

namespace seqtest {

inline RValue Value(QXObjectBase* object) {
    return gctest::ObjectValue(object);
}

class SequenceWorld : public gctest::World {
  protected:
    void TearDown() override {
        AnimCurve_FreeAll();
        gctest::World::TearDown();
    }

    // Keeps the object alive through the global object; answers it.
    template <typename T> T* Keep(T* object) {
        gctest::Store(global, 10 + m_kept++, object);
        return object;
    }

    // A curve of the table with one channel of one point, and a real store (kept) whose one keyframe
    // holds a key naming that curve.
    struct CurveKeyed {
        CAnimCurve* curve;
        CAnimCurveChannel* channel;
        CCurvePoint* point;
        CKeyFrameStore* store;
        CRealTrackKey* key;
    };
    CurveKeyed RealStoreOnCurve() {
        CurveKeyed made{AnimCurve_Create(), new CAnimCurveChannel(), new CCurvePoint(), nullptr, nullptr};
        EXPECT_TRUE(made.channel->SetPoints(&made.point, 1));
        EXPECT_TRUE(made.curve->SetChannels(&made.channel, 1));
        made.store = Keep(new CKeyFrameStore(TRACK_REAL));
        made.key = static_cast<CRealTrackKey*>(Key_New(TRACK_REAL));
        made.key->curveIndex = made.curve->index;
        KeyChannelMap* map = KeyChannelMap_New();
        EXPECT_TRUE(map->Insert(0, made.key));
        EXPECT_TRUE(made.store->AddKeyframe(0, 10, false, map));
        return made;
    }

    static int32_t Id(const char* name) { return Code_Variable_FindOrAdd(name); }
    // The member read as a whole, through its getter (the caller releases it).
    static RValue Read(QXObjectBase* object, const char* name) {
        RValue out{};
        RValue_Copy(&out, object->GetSlot(Id(name)));
        return out;
    }
    static RValue ReadElement(QXObjectBase* object, const char* name, int32_t index) {
        RValue out{};
        Variable_GetValue(object, Id(name), index, &out, false, false);
        return out;
    }
    static void Write(QXObjectBase* object, const char* name, RValue value,
                      int32_t index = ARRAY_INDEX_NONE) {
        Variable_SetValue(object, Id(name), index, &value);
    }

  private:
    int32_t m_kept = 0;
};

} // namespace seqtest
