// What scripts learn of the drawing device once it is up: the anti-aliasing levels it offers
// (display_aa) and the adapter entries of os_get_info, named by its context.
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "gfx/device/adapter_info.h"
#include "gfx/gfx_device.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_texture.h"
#include "runner/builtins/frame_variables.h"
#include "runner/functions/os_info_map.h"
#include "runtime/registries/builtin_variables.h"

#include <string>

namespace {

class DeviceReportsTest : public GfxDeviceTest {};

TEST_F(DeviceReportsTest, DisplayAaAnswersTheSampleCountsTheDeviceOffers) {
    // The variable table is set up before the frame variables join it, and freed at the end so
    // that later tests start without it.
    Variable_BuiltIn_Init();
    RunnerVariables_RegisterFrame();
    RValue value{};
    ASSERT_TRUE(Variable_GetBuiltIn(nullptr, Variable_BuiltIn_Find("display_aa"), 0, &value));
    EXPECT_EQ(value.val, Gpu_MultisampleLevels());
    Variable_BuiltIn_Free();
}

TEST_F(DeviceReportsTest, OsGetInfoDescribesTheAdapterFromTheContextsStrings) {
    // The expected texts come from the same context strings: renderer R, vendor V and version 4.6
    // must give "R (V, OpenGL 4.6)".
    const GpuAdapterStrings strings = Gpu_AdapterStrings();
    ASSERT_FALSE(strings.renderer.empty());
    CDS_Map info;
    CDS_Map* map = &info;
    ASSERT_TRUE(OS_AddInfoPairs(map));
    RValue key{};
    RValue_SetString(&key, "video_adapter_description");
    EXPECT_EQ(std::string(RValue_StringOrEmpty(&map->Find(&key)->value)),
              strings.renderer + " (" + strings.vendor + ", OpenGL " + strings.version + ")");
    // Releases the key's string before the next one takes its place.
    RValue_Free(&key);
    RValue_SetString(&key, "video_adapter_vendorid");
    // The id is expected to be the number that GR_D3D_VendorIdFromName finds for the context's
    // vendor name.
    EXPECT_EQ(map->Find(&key)->value.val, GR_D3D_VendorIdFromName(strings.vendor));
    RValue_Free(&key);
}

} // namespace
