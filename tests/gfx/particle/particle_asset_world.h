// The particle fixture with particle assets read from writer-made PSEM and PSYS chunks.
#pragma once

#include "base/data/data_image.h"
#include "datawin/image.h"
#include "datawin/particle_chunks.h"
#include "gfx/particle/particle_world.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Walks the chunk headers from offset 8, each a 4-byte tag and a 4-byte size: a chunk at 8 with a
// body of 12 bytes puts the next header at 28. A tag that is not found gives an empty reader at
// the image's end, not a fault by itself.
inline CDataReader ParticleChunkBody(CDataImage& image, const char* tag) {
    for (uint32_t at = 8; at + 8 <= image.Size();) {
        const uint32_t size = image.U32At(at + 4);
        if (std::memcmp(image.Bytes() + at, tag, 4) == 0) return image.Range(at + 8, at + 8 + size);
        at += 8 + size;
    }
    return image.Range(image.Size(), image.Size());
}

class ParticleAssetWorld : public ParticleWorld {
  protected:
    // Reads both chunks of the file; the image's fault, or "" when it has none.
    std::string Load(const std::vector<uint8_t>& bytes) {
        m_image = DataWin_ToImage(bytes);
        CDataReader emitters = ParticleChunkBody(*m_image, "PSEM");
        ParticleEmitter_LoadChunk(emitters);
        // Systems refer to emitter definitions by index, so they load second, and not at all after
        // a fault, which leaves the emitters' fault as the one returned.
        if (!m_image->Failed()) {
            CDataReader systems = ParticleChunkBody(*m_image, "PSYS");
            ParticleSystem_LoadChunk(systems);
        }
        return m_image->Failed() ? m_image->Fault() : "";
    }

    std::string Write(const std::vector<ParticleEmitterInfo>& emitters, const std::vector<ParticleSystemInfo>& systems) {
        CDataWinWriter w;
        DataWin_WriteParticleEmitters(w, emitters);
        DataWin_WriteParticleSystems(w, systems);
        return Load(w.Finish());
    }

    std::unique_ptr<CDataImage> m_image;
};
