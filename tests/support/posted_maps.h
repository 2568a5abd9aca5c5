// The ds maps that wait in the asynchronous queue, read without firing any event: each map that holds
// the key, in id order, as its numbers by key. Drain delivers (and so frees) everything posted.
#pragma once

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "io/async_queue.h"
#include "support/test_values.h"

#include <map>
#include <string>
#include <vector>

namespace postedmaps {

using Numbers = std::map<std::string, double>;

inline std::vector<Numbers> WithKey(const char* key, const std::vector<const char*>& keys) {
    std::vector<Numbers> found;
    int32_t highest = -1, length = 0;
    DS_CountMaps(&highest, &length);
    for (int32_t id = 0; id <= highest; ++id) {
        const CDS_Map* map = DS_MapTable.Get(id);
        if (map == nullptr) continue;
        testvalues::Held marker = testvalues::Held::Text(key);
        if (map->Find(marker.get()) == nullptr) continue;
        Numbers numbers;
        for (const char* name : keys) {
            testvalues::Held text = testvalues::Held::Text(name);
            const DsPair* pair = map->Find(text.get());
            numbers[name] = pair != nullptr ? pair->value.val : -99.0;
        }
        found.push_back(numbers);
    }
    return found;
}

inline void Drain() {
    HTTP_ProcessAsync();
}

} // namespace postedmaps
