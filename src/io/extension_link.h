// The services that native extensions reach above the script layer: the runner interface's
// data-structure, buffer, HTTP, sprite, asynchronous and message-box entries, Base64 and the instances
// of the initialisation functions.
#pragma once

#include "script/extensions/extension_services.h"

ExtensionServices Io_ExtensionServices();
