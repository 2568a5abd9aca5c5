// Fills the root container's set with fresh structs until its next add must grow its block, so that a
// refused request can be the growth an add needs; the fillers are let go at the end of the scope.
#pragma once

#include "base/containers/hash.h"
#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"

#include <gtest/gtest.h>

#include <vector>

namespace gctest {

class RootSetEdge {
  public:
    RootSetEdge() {
        while (!GC_GetRootContainer()->kept->GrowsOnInsert()) {
            m_fillers.push_back(GC_AllocObject(0, RVK_UNSET, OBJECT_KIND_STRUCT, false));
            EXPECT_TRUE(GC_AddToRootContainer(m_fillers.back()));
        }
    }
    ~RootSetEdge() {
        for (QXObjectBase* filler : m_fillers)
            GC_RemoveFromRootContainer(filler);
    }
    RootSetEdge(const RootSetEdge&) = delete;
    RootSetEdge& operator=(const RootSetEdge&) = delete;

  private:
    std::vector<QXObjectBase*> m_fillers;
};

} // namespace gctest
