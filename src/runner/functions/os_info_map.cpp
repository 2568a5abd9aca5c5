/*
 * Copies the description of the graphics adapter and its Direct3D 11 objects into a ds map as key
 * and value pairs. Texts and numbers go through the map's own pair call, while pointers need a
 * value built by hand in AddPointer.
 */
#include "runner/functions/os_info_map.h"

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_value.h"
#include "gfx/device/adapter_info.h"

namespace {

bool AddPointer(CDS_Map* map, const char* key, void* pointer) {
    // Released also when the copy's refusal raises.
    struct Key {
        RValue value{};
        ~Key() { DS_RemoveValue(&value); }
    } keyValue;
    RValue_SetString(&keyValue.value, key);
    // Without text the key could not be found again, so a failed string allocation is reported as
    // a refused pair.
    if (keyValue.value.str == nullptr || keyValue.value.str->text == nullptr) return false;
    RValue value{};
    value.ptr = pointer;
    value.flags = 0;
    value.kind = RVK_PTR;
    return map->Add(&keyValue.value, &value);
}

} // namespace

bool OS_AddInfoPairs(CDS_Map* map) {
    const GraphicsAdapterInfo& adapter = g_GraphicsAdapter;
    // The && chain stops at the first refused pair, leaving the earlier ones in the map. Numeric
    // pairs pass a null text. Memory sizes become doubles, which hold whole numbers exactly up to
    // 2^53, so 8 GiB stays 8589934592.
    return map->AddPair("video_adapter_description", 0, adapter.description.c_str()) &&
           map->AddPair("video_adapter_vendorid", adapter.vendorId, nullptr) &&
           map->AddPair("video_adapter_deviceid", adapter.deviceId, nullptr) &&
           map->AddPair("video_adapter_subsysid", adapter.subsysId, nullptr) &&
           map->AddPair("video_adapter_revision", adapter.revision, nullptr) &&
           map->AddPair("video_adapter_dedicatedvideomemory", static_cast<double>(adapter.dedicatedVideoMemory),
                         nullptr) &&
           map->AddPair("video_adapter_dedicatedsystemmemory",
                         static_cast<double>(adapter.dedicatedSystemMemory), nullptr) &&
           map->AddPair("video_adapter_sharedsystemmemory", static_cast<double>(adapter.sharedSystemMemory),
                         nullptr) &&
           AddPointer(map, "video_d3d11_device", adapter.device) &&
           AddPointer(map, "video_d3d11_context", adapter.context) &&
           AddPointer(map, "video_d3d11_swapchain", adapter.swapChain);
}
