// InstanceIdMap: instance id -> CInstance, a chained map of 512 buckets (bucket = id AND 511).
// Rooms insert and remove; CInstance::Find reads.
#pragma once

#include <cstdint>
#include <functional>

class CInstance;
class IntegrityReport;

// Adds the instance under its id (replacing an entry of the same id).
void InstanceMap_Add(CInstance* instance);
// Makes entries ahead, so that the adds of new ids that follow, up to count of them, ask for no memory;
// an instance that takes one and is removed meanwhile gives it back (up to count entries are kept so).
// Whole or not at all: a refusal throws and keeps none of those it made.
void InstanceMap_Reserve(int32_t count);
// Removes the entry of the instance's id when it holds that instance.
void InstanceMap_Remove(CInstance* instance);
CInstance* InstanceMap_Find(int32_t id);
int32_t InstanceMap_Count();
// Calls fn on every instance; fn must not change the map.
void InstanceIdMap_ForEach(const std::function<void(CInstance*)>& fn);
// Takes one instance out of the map, or null when it is empty.
CInstance* InstanceMap_TakeAny();

// The integrity check's view of the map: fn on every entry with the key it is filed under, and the
// broken rules of the chains themselves (an entry in a bucket its key does not select, a previous link
// that does not lead back, a count or a spare count other than the entries). Neither changes anything.
void InstanceIdMap_ForEachEntry(const std::function<void(int32_t key, const CInstance* value)>& fn);
void InstanceIdMap_CheckChains(IntegrityReport& report);
