// Writer of the effect information chunk ("FEDS"): an unread word, then a list of records, each the
// effect's name and its description (JSON text) as string fields.
#pragma once

#include "datawin/writer.h"

#include <string>
#include <vector>

struct EffectRecordInfo {
    std::string name;
    std::string text; // the JSON description
};

void DataWin_WriteEffects(CDataWinWriter& w, const std::vector<EffectRecordInfo>& effects);
