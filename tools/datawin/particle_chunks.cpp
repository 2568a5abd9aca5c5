/*
 * Writes particle emitters and the systems that group them as two chunks joined by index. A system
 * holds no emitter data, just positions in the vector given to DataWin_WriteParticleEmitters.
 * Absent emitters keep their slot, so leaving one out does not shift the positions that systems
 * refer to.
 */
#include "datawin/particle_chunks.h"

void DataWin_WriteParticleEmitters(CDataWinWriter& w, const std::vector<ParticleEmitterInfo>& emitters) {
    w.BeginChunk("PSEM");
    w.U32(1);
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(emitters.size()));
    for (size_t i = 0; i < emitters.size(); ++i) {
        const ParticleEmitterInfo& e = emitters[i];
        if (!e.present) continue;
        w.SetEntry(list, static_cast<uint32_t>(i), w.Pos());
        // The fields are 4 bytes each and untagged, so adding or moving one shifts what follows.
        // 17 words up to the additive flag, 22 floats and 5 closing words make 44 words, or 176
        // bytes.
        w.U32(0);
        w.I32(e.mode);
        w.I32(e.number);
        w.I32(e.distribution);
        w.I32(e.regionShape);
        w.F32(e.x);
        w.F32(e.y);
        w.F32(e.width);
        w.F32(e.height);
        w.U32(0);
        w.I32(e.sprite);
        w.I32(e.shape);
        w.F32(e.frame);
        w.U32(e.colour1);
        w.U32(e.colour2);
        w.U32(e.colour3);
        w.U32(e.additive ? 1 : 0);
        // The order in this list is the order in the file; the values fill bytes 68 to 155 of the
        // record.
        for (float value : {e.lifeMin, e.lifeMax, e.xScale, e.yScale, e.sizeMin, e.sizeMax, e.sizeIncr, e.sizeWiggle,
                            e.speedMin, e.speedMax, e.speedIncr, e.speedWiggle, e.gravity, e.gravityDir, e.dirMin,
                            e.dirMax, e.dirIncr, e.dirWiggle, e.angMin, e.angMax, e.angIncr, e.angWiggle})
            w.F32(value);
        w.U32(e.angRelative ? 1 : 0);
        w.I32(e.deathType);
        w.I32(e.deathNumber);
        w.I32(e.stepType);
        w.I32(e.stepNumber);
    }
    w.EndChunk();
}

void DataWin_WriteParticleSystems(CDataWinWriter& w, const std::vector<ParticleSystemInfo>& systems) {
    w.BeginChunk("PSYS");
    w.U32(1);
    CDataWinWriter::List list = w.BeginList(static_cast<uint32_t>(systems.size()));
    for (size_t i = 0; i < systems.size(); ++i) {
        const ParticleSystemInfo& s = systems[i];
        if (!s.present) continue;
        w.SetEntry(list, static_cast<uint32_t>(i), w.Pos());
        w.String(s.name.empty() ? nullptr : s.name.c_str());
        for (uint32_t word : s.words)
            w.U32(word);
        // The record grows with its emitters: 20 bytes and 4 more for each, so three of them make
        // 32.
        w.U32(static_cast<uint32_t>(s.emitters.size()));
        for (int32_t index : s.emitters)
            w.I32(index);
    }
    w.EndChunk();
}
