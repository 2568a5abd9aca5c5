/*
 * Fills one global record with the graphics adapter's description, vendor id and context handle.
 * The id is worked out from the vendor's name, as OpenGL reports that as text.
 */
#include "gfx/device/adapter_info.h"

#include "platform/gpu/gpu.h"

#include <algorithm>
#include <cctype>

GraphicsAdapterInfo g_GraphicsAdapter;

namespace {

// Accepts the word only where no letter touches it. Otherwise "ati" would be found inside
// "corporation".
bool HasWord(const std::string& lowered, const char* word) {
    const std::string needle(word);
    // Goes on one character after a rejected match, so a later whole word is still found.
    for (size_t at = lowered.find(needle); at != std::string::npos; at = lowered.find(needle, at + 1)) {
        const bool startsWord = at == 0 || !std::isalpha(static_cast<unsigned char>(lowered[at - 1]));
        const size_t end = at + needle.size();
        const bool endsWord =
            end == lowered.size() || !std::isalpha(static_cast<unsigned char>(lowered[end]));
        if (startsWord && endsWord) return true;
    }
    return false;
}

} // namespace

uint32_t GR_D3D_VendorIdFromName(const std::string& vendor) {
    std::string lowered(vendor);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The answers are PCI vendor ids; 0 means the name wasn't recognised.
    if (HasWord(lowered, "nvidia")) return 0x10DE;
    if (HasWord(lowered, "amd") || HasWord(lowered, "ati")) return 0x1002;
    if (HasWord(lowered, "intel")) return 0x8086;
    return 0;
}

void GR_D3D_ReadAdapterInfo() {
    const GpuAdapterStrings strings = Gpu_AdapterStrings();
    GraphicsAdapterInfo& adapter = g_GraphicsAdapter;
    // Clears the record first, so a repeated read leaves no old values.
    adapter = GraphicsAdapterInfo{};
    adapter.description = strings.renderer + " (" + strings.vendor + ", OpenGL " + strings.version + ")";
    adapter.vendorId = GR_D3D_VendorIdFromName(strings.vendor);
    adapter.device = Gpu_ContextHandle();
}
