// Console forwarding: while a forwarder is set, every line of the standard consoles (formatted and cut
// at 4,095 characters) is also handed to it. The forwarder may be called from any thread.
#pragma once

using ConsoleForwarder = void (*)(const char* line);
// Null switches forwarding off.
void Console_SetForwarding(ConsoleForwarder forwarder);
