// Reports of failed device calls. Each distinct failure (call, result and place) is reported once: on the
// release console and in a message box (none when headless), or, for a device removed for that very
// reason, on the debug console only. None stops the program.
#include "base/console/console.h"
#include "gfx/display/device_frame.h"
#include "runtime/state/runner_settings.h"
#include "storage/show_message.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

bool g_deviceLost = false;

std::set<std::string>& Reported() {
    static auto* reported = new std::set<std::string>;
    return *reported;
}

const char* FileName(const char* path) {
    const char* name = path != nullptr ? path : "";
    for (const char* c = name; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/') name = c + 1;
    return name;
}

} // namespace

void GR_D3D_CheckResult(int32_t result, const char* call, const char* file, int line) {
    if (result >= 0 || g_deviceLost) return;
    char text[1024];
    int length = std::snprintf(
        text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
        static_cast<uint32_t>(result), call != nullptr ? call : "", line, FileName(file));
    // The device answers no reason of its own: a removal's reason is the removal.
    const bool removed = result == kDeviceRemoved;
    if (removed) {
        g_deviceLost = true;
        if (length >= 0 && static_cast<size_t>(length) < sizeof text)
            std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                          "\nDevice lost - reason: 0x%x\n", static_cast<uint32_t>(result));
    }
    if (!Reported().insert(text).second) return;
    if (removed) {
        DebugConsole().Output("%s\n", text);
        return;
    }
    ReleaseConsole().Output("%s\n", text);
    if (!g_RunnerSettings.headless) Platform_ShowMessage(text);
}

bool GR_D3D_DeviceLost() {
    return g_deviceLost;
}

void GR_D3D_ClearDeviceLost() {
    g_deviceLost = false;
}
