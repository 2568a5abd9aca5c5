// Writers of the particle emitter chunk ("PSEM") and the particle system chunk ("PSYS"). Both are a
// version word, a count and that many record offsets (0 for an entry marked absent).
#pragma once

#include "datawin/writer.h"

#include <cstdint>
#include <string>
#include <vector>

// One emitter definition: its emission settings and the particle type it carries. Colours are
// 0xAABBGGRR words (alpha in the high byte).
struct ParticleEmitterInfo {
    bool present = true;
    int32_t mode = 0; // 0 stream, 1 burst
    int32_t number = 1;
    int32_t distribution = 0;
    int32_t regionShape = 0;
    float x = 0, y = 0, width = 0, height = 0;
    int32_t sprite = -1;
    int32_t shape = 0;
    float frame = 0;
    uint32_t colour1 = 0xFFFFFFFF, colour2 = 0xFFFFFFFF, colour3 = 0xFFFFFFFF;
    bool additive = false;
    float lifeMin = 100, lifeMax = 100;
    float xScale = 1, yScale = 1;
    float sizeMin = 1, sizeMax = 1, sizeIncr = 0, sizeWiggle = 0;
    float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
    float gravity = 0, gravityDir = 270;
    float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
    float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
    bool angRelative = false;
    int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
};

struct ParticleSystemInfo {
    bool present = true;
    std::string name;
    uint32_t words[3] = {};
    std::vector<int32_t> emitters; // indices into the PSEM list
};

// Records of 176 bytes: an unread word, mode, number, distribution, region shape, region centre and
// size, an unread word, sprite, shape, frame, three colours, additive, then the type's ranges in the
// reader's order.
void DataWin_WriteParticleEmitters(CDataWinWriter& w, const std::vector<ParticleEmitterInfo>& emitters);
// Records: name, the three stored words, the emitter count and the indices.
void DataWin_WriteParticleSystems(CDataWinWriter& w, const std::vector<ParticleSystemInfo>& systems);
