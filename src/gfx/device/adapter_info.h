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

// Fills the adapter from what the device's context names itself: the description is
// "<renderer> (<vendor>, OpenGL <version>)" and the vendor id the PCI id of a vendor the vendor string
// names (NVIDIA, AMD or ATI, Intel), else 0; the device is the context's handle. The context reports no
// device or subsystem ids, revision or memory sizes, so those stay 0. Called when the device is made.
void GR_D3D_ReadAdapterInfo();
// The PCI vendor id of a vendor string, 0 for one it does not recognise.
uint32_t GR_D3D_VendorIdFromName(const std::string& vendor);
