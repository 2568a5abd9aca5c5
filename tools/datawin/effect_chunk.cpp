/*
 * Writes the effects chunk, a leading word and then a list whose records hold two string fields
 * each, in the order given.
 */
#include "datawin/effect_chunk.h"

void DataWin_WriteEffects(CDataWinWriter& w, const std::vector<EffectRecordInfo>& effects) {
    w.BeginChunk("FEDS");
    w.U32(1);
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(effects.size()));
    for (const EffectRecordInfo& effect : effects) {
        w.EntryHere(list);
        w.String(effect.name);
        w.String(effect.text);
    }
    w.EndChunk();
}
