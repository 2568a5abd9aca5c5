// CRoom: the run-time room record: its active and deactivated instance lists (each instance names
// the next through its room links).
#pragma once

#include <cstdint>

class CInstance;

class CRoom {
  public:
    CInstance* activeFirst = nullptr; // the first instance that `with` over all instances visits
    CInstance* activeLast = nullptr;
    int32_t activeCount = 0;
    CInstance* deactivatedFirst = nullptr;
    CInstance* deactivatedLast = nullptr;
    int32_t deactivatedCount = 0;
};
