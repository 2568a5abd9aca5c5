// The readings of the general header chunk ("GEN8"; "GEN7" and "GENL" are read the same way by the
// header pass) into the record of loader/general_header.h and what runtime/state/loaded_game.h keeps of it.
#pragma once

#include "base/data/data_image.h"
#include "loader/general_header.h"

// Both readings set g_ByteCodeVersion.
// The header pass's reading: identity, flags, display name, usage bits, window size, the format and
// layout switches. -inawindow clears the full-screen flag; flag 0x1000 sets store-platform mode. It
// ends with "InitKVLFunctions" on the loader console and the registration of every built-in family.
void GeneralHeader_ReadHeaderPass(CDataReader& body);

// The registration of every built-in family that the header pass runs (InitKVLFunctions); the runner
// installs it. Without one nothing is registered.
using BuiltinRegistration = void (*)();
void GeneralHeader_SetBuiltinRegistration(BuiltinRegistration registration);

// The main walk's reading: keeps the header, the version, the five words at 20, the last instance and
// tile ids and, for v >= 8, the window size and flags again. Always true.
bool GEN8_Load(CDataReader& body);
