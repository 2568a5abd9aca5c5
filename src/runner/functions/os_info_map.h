// The adapter part of os_get_info's answer.
#pragma once

class CDS_Map;

// Adds to map, in this order, "video_adapter_description" (a string), "video_adapter_vendorid",
// "video_adapter_deviceid", "video_adapter_subsysid", "video_adapter_revision",
// "video_adapter_dedicatedvideomemory", "video_adapter_dedicatedsystemmemory",
// "video_adapter_sharedsystemmemory" (numbers), and "video_d3d11_device", "video_d3d11_context",
// "video_d3d11_swapchain" (pointers). False when memory refused a pair (the map then holds fewer).
[[nodiscard]] bool OS_AddInfoPairs(CDS_Map* map);
