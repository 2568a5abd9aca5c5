/*
 * Writes shader records one after another behind a list of offsets, with optional texts passed as
 * null when empty. The record's length depends on the extended flag and the version.
 */
#include "datawin/shader_chunk.h"

namespace {

void OptionalString(CDataWinWriter& w, const std::string& text) {
    w.String(text.empty() ? nullptr : text.c_str());
}

} // namespace

void DataWin_WriteShaders(CDataWinWriter& w, const std::vector<ShaderInfo>& shaders) {
    w.BeginChunk("SHDR");
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(shaders.size()));
    for (const ShaderInfo& shader : shaders) {
        if (shader.absent) {
            // Steps over the slot by hand, since EntryHere fills the next one in turn: with shader
            // 1 absent, shader 2 still lands in slot 2.
            ++list.next;
            continue;
        }
        w.EntryHere(list);
        w.String(shader.name);
        // Type 4 becomes 0x80000004 when extended.
        w.U32(shader.type | (shader.extended ? 0x80000000u : 0u));
        for (const std::string& source : shader.sources)
            OptionalString(w, source);
        OptionalString(w, shader.vertexBlob);
        OptionalString(w, shader.pixelBlob);
        w.U32(static_cast<uint32_t>(shader.attributes.size()));
        for (const std::string& attribute : shader.attributes)
            w.String(attribute);
        if (!shader.extended) continue;
        w.U32(shader.version);
        // Version 0 adds no pairs, version 1 adds four, and version 2 adds two more below.
        if (shader.version > 0)
            for (const auto& blob : shader.blobs) {
                w.U32(blob[0]);
                w.U32(blob[1]);
            }
        if (shader.version >= 2)
            for (uint32_t further : shader.further) {
                w.U32(further);
                w.U32(0);
            }
    }
    w.EndChunk();
}
