/*
 * Provides the storage for the shared current-room pointer, initially null.
 */
#include "room/room_current.h"

CRoom* Room_Current = nullptr;
