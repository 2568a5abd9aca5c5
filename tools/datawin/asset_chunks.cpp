/*
 * Writes two chunks of texts: a table of entry names followed by each language's translations, and
 * the tags with the assets that carry them. The language table is one unbroken run of fields,
 * while tagged assets are reached through a list of positions.
 */
#include "datawin/asset_chunks.h"

void DataWin_WriteLanguages(CDataWinWriter& w, const std::vector<std::string>& entryNames,
                            const std::vector<LanguageInfo>& languages) {
    w.BeginChunk("LANG");
    w.U32(1);
    w.U32(static_cast<uint32_t>(languages.size()));
    w.U32(static_cast<uint32_t>(entryNames.size()));
    for (const std::string& name : entryNames)
        w.String(name);
    for (const LanguageInfo& language : languages) {
        w.String(language.name);
        w.String(language.region);
        // No count is written per language, so texts must have as many items as entryNames, in the
        // same order; otherwise the following languages are read out of step.
        for (const std::string& text : language.texts)
            w.String(text);
    }
    w.EndChunk();
}

void DataWin_WriteTags(CDataWinWriter& w, const std::vector<std::string>& tags,
                       const std::vector<TaggedAsset>& assets, uint32_t version) {
    w.BeginChunk("TAGS");
    w.U32(version);
    w.U32(static_cast<uint32_t>(tags.size()));
    for (const std::string& tag : tags)
        w.String(tag);
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(assets.size()));
    for (const TaggedAsset& asset : assets) {
        w.EntryHere(list);
        w.I32(asset.key);
        w.U32(static_cast<uint32_t>(asset.tags.size()));
        for (const std::string& tag : asset.tags)
            w.String(tag);
    }
    w.EndChunk();
}
