// The video adapter and device that the graphics start-up reports: what os_get_info tells scripts.
// Empty and zero until the graphics fill them in. Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct GraphicsAdapterInfo {
    std::string description; // UTF-8
    uint32_t vendorId = 0, deviceId = 0, subsysId = 0, revision = 0;
    uint64_t dedicatedVideoMemory = 0, dedicatedSystemMemory = 0, sharedSystemMemory = 0;
    void* device = nullptr;
    void* context = nullptr;
    void* swapChain = nullptr;
};

extern GraphicsAdapterInfo g_GraphicsAdapter;
