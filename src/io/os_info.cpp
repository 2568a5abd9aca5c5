/*
 * Answers questions about the host machine through the platform layer and puts a default in place
 * of what it cannot tell. Language and region come from one locale name, which is read and split
 * afresh on each call. Each has its own static buffer, so asking for the region leaves a language
 * text returned earlier intact.
 */
#include "io/os_info.h"

#include "platform/system/platform_host.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr float kDefaultDpi = 96.0f;
constexpr size_t kMaxCodeLength = 9;

char s_language[16];
char s_region[16];

// The locale name split at its '_' into language and region, each ending at '.' or '@'.
void SplitLocale(std::string* language, std::string* region) {
    const std::string name = PlatformHost_GetLocaleName();
    // "en_GB.UTF-8" is cut to "en_GB" and then split into "en" and "GB"; "C.UTF-8" is cut to "C"
    // and so takes the default below.
    const std::string base = name.substr(0, name.find_first_of(".@"));
    const size_t underscore = base.find('_');
    *language = base.substr(0, underscore);
    *region = underscore == std::string::npos ? std::string() : base.substr(underscore + 1);
    if (language->empty() || *language == "C" || *language == "POSIX") {
        *language = "en";
        // A region is not kept without its language: "_GB" gives "en" and no region.
        region->clear();
    }
}

const char* Keep(char (&buffer)[16], const std::string& code) {
    std::snprintf(buffer, sizeof buffer, "%s", code.substr(0, kMaxCodeLength).c_str());
    return buffer;
}

} // namespace

float OS_GetDpiX() {
    float x = kDefaultDpi, y = kDefaultDpi;
    // When the call fails, whatever it left in x is ignored.
    return PlatformHost_GetDpi(&x, &y) ? x : kDefaultDpi;
}

float OS_GetDpiY() {
    float x = kDefaultDpi, y = kDefaultDpi;
    return PlatformHost_GetDpi(&x, &y) ? y : kDefaultDpi;
}

bool OS_IsNetworkConnected() {
    return PlatformHost_IsNetworkConnected();
}

const char* OS_GetLanguage() {
    std::string language, region;
    SplitLocale(&language, &region);
    return Keep(s_language, language);
}

const char* OS_GetRegion() {
    std::string language, region;
    SplitLocale(&language, &region);
    return Keep(s_region, region);
}

double OS_GetVersion() {
    const std::string release = PlatformHost_GetKernelRelease();
    unsigned major = 0, minor = 0;
    // Both numbers must be present. The bound on minor keeps it in the low 16 bits, so results
    // compare in version order: "6.8.0" gives 6 * 65536 + 8 = 393224.
    if (std::sscanf(release.c_str(), "%u.%u", &major, &minor) != 2 || major > 0x7FFF || minor > 0xFFFF)
        return -1;
    return static_cast<double>(major) * 65536.0 + minor;
}
