/*
 * Holds one copy of the services for the whole process; installing again replaces it whole.
 */
#include "script/extensions/extension_services.h"

namespace {
ExtensionServices g_Services;
}

void Extension_SetServices(const ExtensionServices& services) {
    g_Services = services;
}

const ExtensionServices& Extension_Services() {
    return g_Services;
}
