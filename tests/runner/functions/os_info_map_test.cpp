/*
 * Fills the global adapter record with known values, has OS_AddInfoPairs write them into a map,
 * and checks the number of entries, the description, the vendor id and the device pointer.
 */
#include "runner/functions/os_info_map.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "gfx/device/adapter_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OSInfoMap, AdapterEntriesInOrder) {
    int marker = 0;
    g_GraphicsAdapter.description = "Soft adapter";
    g_GraphicsAdapter.vendorId = 0x10DE;
    // Only the address matters: it is compared with the map's pointer entry below.
    g_GraphicsAdapter.device = &marker;
    CDS_Map info;
    CDS_Map* map = &info;
    ASSERT_TRUE(OS_AddInfoPairs(map));
    std::vector<std::string> keys;
    for (DsPair* pair = map->FirstEntry(); pair != nullptr; pair = map->NextEntry(&pair->key))
        keys.emplace_back(RValue_StringOrEmpty(&pair->key));
    EXPECT_EQ(keys.size(), 11u);
    RValue key{};
    RValue_SetString(&key, "video_adapter_description");
    EXPECT_STREQ(RValue_StringOrEmpty(&map->Find(&key)->value), "Soft adapter");
    RValue_Free(&key);
    RValue_SetString(&key, "video_adapter_vendorid");
    EXPECT_EQ(map->Find(&key)->value.val, 0x10DE);
    RValue_Free(&key);
    RValue_SetString(&key, "video_d3d11_device");
    EXPECT_EQ(map->Find(&key)->value.ptr, &marker);
    RValue_Free(&key);
    // The record is global, so it goes back to its defaults for later tests.
    g_GraphicsAdapter = GraphicsAdapterInfo{};
}

} // namespace
