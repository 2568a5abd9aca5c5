// Writer of the objects chunk ("OBJT"): one record per object index with its settings, physics block
// and event lists, in the layout of the given byte-code version.
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ObjectEventInfo {
    int32_t type;
    int32_t subtype;
    int32_t codeIndex; // written at +32 of the event's only action record
};

struct ObjectInfo {
    bool present = true; // false leaves the index empty (offset 0)
    std::string name;
    uint32_t sprite = 0xFFFFFFFF; // written as it is (marker bit included)
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool physics = false;
    bool sensor = false;
    int32_t shape = 1;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    std::vector<std::pair<float, float>> points;
    float friction = 0.2f; // byte-code version 9 and later
    bool awake = true;
    bool kinematic = false;
    std::vector<ObjectEventInfo> events;
};

// An event's action list: one action record whose word at +32 is the code index.
void DataWin_WriteActionList(CDataWinWriter& w, int32_t codeIndex);

// Before version 6 the physics block is left out; before version 9 friction, awake and kinematic.
// The event list has one entry per type from 0 to the highest type used.
void DataWin_WriteObjects(CDataWinWriter& w, const std::vector<ObjectInfo>& objects, uint8_t bytecodeVersion);
