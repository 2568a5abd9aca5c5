// Backgrounds made at run time: their own texture-page entries and the script handles of those.
#include "room/background.h"

#include "base/memory/memory_manager_control.h"
#include "gfx/texture/texture_page_entry.h"
#include "sprite/bitmap32.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace {

// An entry of its own goes with its handle also while the heap refuses every request: letting it go
// asks for nothing, with a handle handed out or without one.
TEST(Background, AnOwnEntryGoesWithItsHandleWhileTheHeapRefuses) {
    // A handle handed out first: the registry itself is made on its first use.
    for (const bool handed : {true, false}) {
        SCOPED_TRACE(handed ? "handle handed out" : "no handle");
        CBackground background;
        background.bitmap = std::make_unique<CBitmap32>(4, 4, 0);
        background.MakeTexturePageEntry();
        ASSERT_NE(background.pageEntry, nullptr);
        const int64_t handle = handed ? background.GetTexture() : -1;
        bool refused = false;
        MemoryManager_SetThreadHeapCountdown(0);
        try {
            background.DeleteOwnedEntry();
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        MemoryManager_SetThreadHeapCountdown(-1);
        EXPECT_FALSE(refused);
        EXPECT_EQ(background.pageEntry, nullptr);
        EXPECT_FALSE(background.ownsEntry);
        if (handed) {
            EXPECT_EQ(TexturePageEntry_FromHandle(handle), nullptr);
        }
    }
}

} // namespace
