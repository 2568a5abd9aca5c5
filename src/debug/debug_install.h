// The hooks through which the layers below reach the debugger and the overlay: the collector's roots of
// the debugger's instance, and the overlay's timing markers that the graphics open around their work.
#pragma once

// Installs them. Installing again changes nothing.
void Debug_Install();
