// CRoom: a run-time room state: the room's size, its persistent flag and its two instance lists
// (the instance layer's CRoomInstances).
#pragma once

#include "instance/room_instances.h"

#include <cstdint>

class CRoom : public CRoomInstances {
  public:
    int32_t width = 640;
    int32_t height = 480;
};
