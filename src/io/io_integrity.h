// The record families of the io layer that the integrity check walks: "buffers", "async queue", "file
// handles", "http requests" and "sockets" (each checker's header gives its rules).
#pragma once

// Registers them (Io_Install does); registering again changes nothing.
void Io_AddIntegrityFamilies();
