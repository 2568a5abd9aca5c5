#include "rollback/rollback_devices.h"

namespace {
RollbackDeviceLink s_link;
} // namespace

void Rollback_SetDeviceLink(const RollbackDeviceLink& link) {
    s_link = link;
}

const RollbackDeviceLink& Rollback_GetDeviceLink() {
    return s_link;
}
