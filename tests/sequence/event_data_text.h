// The event data map as the sequence tests read it.
#pragma once

#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "runtime/state/event_data.h"
#include "support/test_values.h"

#include <string>

// The text of a key of the event data map (a number as an integer), or "-" when there is no map or no
// such key.
inline std::string DataText(const char* key) {
    const CDS_Map* map = DS_GetMap(g_EventDataMap);
    if (map == nullptr) return "-";
    testvalues::Held name = testvalues::Held::Text(key);
    const DsPair* pair = map->Find(name.get());
    if (pair == nullptr) return "-";
    return RValue_GetKind(&pair->value) == RVK_STRING ? RValue_StringOrEmpty(&pair->value)
                                                      : std::to_string(static_cast<int>(pair->value.val));
}
