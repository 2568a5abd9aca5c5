// The texture tables may first be used on a release path (a sprite's destructor while a refusal
// unwinds): their first use there asks the heap for nothing. The suite runs in a process of its own, so
// the calls below are the tables' first use.
#include "base/memory/memory_manager_control.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_chunks.h"
#include "gfx/texture/texture_groups.h"
#include "gfx/texture/texture_page_entry.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(TextureTablesFirstUseTest, ReleasePathsAskTheHeapForNothingWhileItRefuses) {
    TexturePageEntry entry{};
    const uint64_t before = MemoryManager_ThreadAllocationCount();
    MemoryManager_SetThreadHeapCountdown(0);
    EXPECT_NO_THROW({
        TexturePageEntry_Forget(&entry);
        TexturePageEntry_Unregister((kTexturePageEntryHandleTag << 32) | 0x80000000);
        TextureGroup_Free();
        GR_Texture_Unload(0);
        GR_Texture_FreeTable();
        Texture_FreePages();
        Texture_FreeEmbeddedImages();
    });
    MemoryManager_SetThreadHeapCountdown(-1);
    EXPECT_EQ(MemoryManager_ThreadAllocationCount(), before);
    EXPECT_EQ(TextureGroup_Count(), 0);
    EXPECT_EQ(GR_Texture_Count(), 0);
}

} // namespace
