// Writer of the paths chunk ("PATH").
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct PathPointInfo {
    float x, y, speed;
};

struct PathInfo {
    bool present = true;
    std::string name;
    int32_t kind = 0; // 1 smooth, else straight
    bool closed = false;
    int32_t precision = 4;
    std::vector<PathPointInfo> points;
};

// A list of entries (0 for an absent path), each: name, kind, closed, precision, the point count and
// the points as three floats each.
void DataWin_WritePaths(CDataWinWriter& w, const std::vector<PathInfo>& paths);
