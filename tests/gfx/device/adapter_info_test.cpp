#include "gfx/device/adapter_info.h"

#include <gtest/gtest.h>

namespace {

// Vendors are recognised as whole words, in any case; others (and words merely containing a name) are 0.
TEST(AdapterInfo, VendorIdsOfTheVendorStringsContextsGive) {
    const struct {
        const char* vendor;
        uint32_t id;
    } cases[] = {
        {"NVIDIA Corporation", 0x10DE},
        {"ATI Technologies Inc.", 0x1002},
        {"AMD", 0x1002},
        {"Intel", 0x8086},
        {"Intel Open Source Technology Center", 0x8086},
        {"intel", 0x8086},
        {"Mesa", 0},
        {"Mesa/X.org", 0},
        {"Pixelated Graphics", 0}, // "ati" inside a word
        {"Broadcom", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GR_D3D_VendorIdFromName(c.vendor), c.id) << c.vendor;
}

} // namespace
