/*
 * Turns the emitter and particle-system chunks into two tables and builds live systems from them.
 * The emitter chunk has to be read first: each of its records yields a template plus a new entry
 * in the type table, and the system chunk then stores lists of indices checked against those
 * templates. Creating a system looks up an asset, makes a system and copies the listed templates
 * into new emitters. ParticleAsset_FreeAll empties both tables.
 */
#include "gfx/particle/particle_assets.h"

#include "base/data/data_image.h"
#include "base/numbers/math_util.h"
#include "gfx/particle/particle_layers.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_type.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The 44 four-byte fields that ReadDefinition consumes: 44 * 4 = 176. A field added or dropped
// there has to change this too.
constexpr uint32_t kEmitterRecordSize = 176;
// Four bytes for the name, twelve for the three words and four for the index count; the indices
// follow.
constexpr uint32_t kAssetHeadSize = 20;

struct EmitterTemplate {
    int32_t mode = 0, number = 0, distribution = 0, shape = 0;
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int32_t type = -1;
};

struct ParticleSystemAsset {
    bool hasName = false;
    std::string name;
    uint32_t words[3] = {};
    // Indices into s_templates, in file order; they mean nothing once that table is refilled or
    // cleared.
    std::vector<int32_t> definitions;
};

std::vector<EmitterTemplate> s_templates;
std::vector<ParticleSystemAsset> s_assets;

// The record at entry i of the chunk's offset list, as a cursor of size bytes inside the chunk; a fault
// (and a cursor over nothing) when it does not lie inside.
bool RecordInChunk(CDataReader& body, uint32_t offset, uint32_t size, const char* what, uint32_t index) {
    // The End test comes before the subtraction, which is unsigned and would wrap for an offset
    // past the end. With End at 1000, a record of 176 bytes fits at 824 (176 left) but not at 825
    // (175 left).
    if (offset < body.Begin() || offset > body.End() || body.End() - offset < size) {
        body.Image().SetFault("%s %u at %u does not lie inside its chunk", what, index, offset);
        return false;
    }
    return true;
}

// The top byte of the colour word as 0..1: 0x80 gives 128 / 255, about 0.502.
float Alpha(uint32_t colour) {
    return static_cast<float>(colour >> 24) / 255.0f;
}

// Each read moves the cursor on, so the statements follow the record's field order and cannot be
// rearranged, and the words without a use are still read to keep the later fields in place.
void ReadDefinition(CDataReader& record, EmitterTemplate& tmpl) {
    record.U32();
    tmpl.mode = record.I32();
    tmpl.number = record.I32();
    tmpl.distribution = record.I32();
    tmpl.shape = record.I32();
    const float x = record.F32(), y = record.F32(), width = record.F32(), height = record.F32();
    // The record gives a centre and a size, the emitter wants edges: x 100 with width 40 becomes
    // 80..120.
    tmpl.xMin = x - width * 0.5f;
    tmpl.xMax = x + width * 0.5f;
    tmpl.yMin = y - height * 0.5f;
    tmpl.yMax = y + height * 0.5f;
    record.U32();

    tmpl.type = ParticleType_Create();
    ParticleType* p = ParticleType_Get(tmpl.type);
    p->sprite = record.I32();
    p->shape = record.I32();
    p->startFrame = Math_DoubleToInt32(record.F32());
    // Not in the record: every type made here gets mode 2, with all three colours and alphas
    // filled in.
    p->colourMode = 2;
    p->colour1 = record.U32();
    p->colour2 = record.U32();
    p->colour3 = record.U32();
    p->alpha1 = Alpha(p->colour1);
    p->alpha2 = Alpha(p->colour2);
    p->alpha3 = Alpha(p->colour3);
    // Only the low byte counts, so a word of 0x100 reads as false.
    p->additive = (record.U32() & 0xFF) != 0;
    // Lives are stored as floats in the record but held as whole steps in the type.
    p->lifeMin = Math_DoubleToInt32(record.F32());
    p->lifeMax = Math_DoubleToInt32(record.F32());
    p->xScale = record.F32();
    p->yScale = record.F32();
    p->sizeMin = record.F32();
    p->sizeMax = record.F32();
    p->sizeIncr = record.F32();
    p->sizeWiggle = record.F32();
    p->speedMin = record.F32();
    p->speedMax = record.F32();
    p->speedIncr = record.F32();
    p->speedWiggle = record.F32();
    p->gravity = record.F32();
    p->gravityDir = record.F32();
    p->dirMin = record.F32();
    p->dirMax = record.F32();
    p->dirIncr = record.F32();
    p->dirWiggle = record.F32();
    p->angMin = record.F32();
    p->angMax = record.F32();
    p->angIncr = record.F32();
    p->angWiggle = record.F32();
    p->angRelative = (record.U32() & 0xFF) != 0;
    p->deathType = record.I32();
    p->deathNumber = record.I32();
    p->stepType = record.I32();
    p->stepNumber = record.I32();
    // Also absent from the record. With animate off, Particle_DrawEmitter draws the particle's own
    // frame whatever its age.
    p->animate = p->stretch = p->randomFrame = false;
}

// The chunk's version word, then its count and that many record offsets.
std::vector<uint32_t> ReadOffsets(CDataReader& body) {
    body.U32();
    std::vector<uint32_t> offsets(body.Count(4));
    for (uint32_t& offset : offsets)
        offset = body.U32();
    return offsets;
}

} // namespace

void ParticleEmitter_LoadChunk(CDataReader& body) {
    s_templates.clear();
    CDataImage& image = body.Image();
    const std::vector<uint32_t> offsets = ReadOffsets(body);
    const auto count = static_cast<uint32_t>(offsets.size());
    // Sized before reading so that template i is record i, the number the system chunk refers to.
    // Entries not reached after a fault keep type -1.
    s_templates.resize(count);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        if (!RecordInChunk(body, offsets[i], kEmitterRecordSize, "particle emitter", i)) return;
        CDataReader record(image, offsets[i], offsets[i] + kEmitterRecordSize);
        ReadDefinition(record, s_templates[i]);
    }
}

void ParticleSystem_LoadChunk(CDataReader& body) {
    CDataImage& image = body.Image();
    const std::vector<uint32_t> offsets = ReadOffsets(body);
    const auto count = static_cast<uint32_t>(offsets.size());
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        if (!RecordInChunk(body, offsets[i], kAssetHeadSize, "particle system", i)) return;
        // The cursor runs to the chunk's end, not just over the head, because the index list after
        // the head varies in length.
        CDataReader record(image, offsets[i], body.End());
        ParticleSystemAsset asset;
        const char* name = record.String();
        // A null name is remembered apart from the text, so ParticleAsset_GetName can answer null
        // and ParticleAsset_Find passes the asset over.
        asset.hasName = name != nullptr;
        if (name != nullptr) asset.name = name;
        for (uint32_t& word : asset.words)
            word = record.U32();
        const uint32_t definitions = record.Count(4);
        for (uint32_t k = 0; k < definitions && !image.Failed(); ++k) {
            const int32_t index = record.I32();
            // FillFromAsset indexes s_templates without a test of its own and relies on this one.
            // With 3 templates, 0..2 pass.
            if (index < 0 || static_cast<size_t>(index) >= s_templates.size()) {
                image.SetFault("particle system %u names emitter definition %d, which does not exist", i, index);
                return;
            }
            asset.definitions.push_back(index);
        }
        // A failure on the last index ends the loop by its count, so it is tested again here; a
        // partly read asset is never stored.
        if (image.Failed()) return;
        s_assets.push_back(std::move(asset));
    }
}

void ParticleAsset_FreeAll() {
    s_templates.clear();
    s_assets.clear();
}

int32_t ParticleAsset_Count() {
    return static_cast<int32_t>(s_assets.size());
}

bool ParticleAsset_Exists(int32_t asset) {
    return asset >= 0 && static_cast<size_t>(asset) < s_assets.size();
}

// The pointer is into the asset's own string, so it must not be kept across a load or
// ParticleAsset_FreeAll.
const char* ParticleAsset_GetName(int32_t asset) {
    if (!ParticleAsset_Exists(asset)) return nullptr;
    const ParticleSystemAsset& entry = s_assets[static_cast<size_t>(asset)];
    return entry.hasName ? entry.name.c_str() : nullptr;
}

int32_t ParticleAsset_Find(const char* name) {
    if (name == nullptr) return -1;
    // When several assets share a name, the lowest index wins.
    for (size_t i = 0; i < s_assets.size(); ++i)
        if (s_assets[i].hasName && s_assets[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t ParticleAsset_TemplateType(int32_t definition) {
    if (definition < 0 || static_cast<size_t>(definition) >= s_templates.size()) return -1;
    return s_templates[static_cast<size_t>(definition)].type;
}

namespace {

// The asset's emitter definitions, last listed first, as new emitters of system s: a burst definition
// bursts at once, a stream definition streams from the next step.
void FillFromAsset(int32_t s, const ParticleSystemAsset& asset) {
    const std::vector<int32_t>& definitions = asset.definitions;
    // The test compares before it decrements: 3 definitions visit 2, 1, 0, and an empty list
    // visits none.
    for (size_t k = definitions.size(); k-- > 0;) {
        const EmitterTemplate& tmpl = s_templates[static_cast<size_t>(definitions[k])];
        const int32_t e = ParticleEmitter_Create(s);
        ParticleEmitter* em = ParticleEmitter_Get(s, e);
        em->mode = tmpl.mode;
        em->number = tmpl.number;
        em->distribution = tmpl.distribution;
        em->shape = tmpl.shape;
        em->xMin = tmpl.xMin;
        em->xMax = tmpl.xMax;
        em->yMin = tmpl.yMin;
        em->yMax = tmpl.yMax;
        em->type = tmpl.type;
        // Last, because a burst makes its particles at once and the emitter's region, shape and
        // distribution have to be set by then.
        if (tmpl.mode != 0)
            ParticleEmitter_Burst(s, e, tmpl.type, tmpl.number);
        else
            ParticleEmitter_SetStream(s, e, tmpl.type, tmpl.number);
    }
}

} // namespace

int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent, int32_t elementId) {
    if (!ParticleAsset_Exists(asset)) return -1;
    // With an element given, layerId is ignored and the new system simply records that element.
    const int32_t s = elementId != -1 ? ParticleSystem_CreateForElement(elementId, persistent)
                                      : ParticleSystem_CreateWithLayer(layerId, persistent);
    if (s == -1) return -1;
    // Filling can throw. ParticleSystem_Destroy also removes the element that
    // ParticleSystem_CreateWithLayer made, while ParticleSystem_FreeRecord alone leaves the
    // caller's element in place.
    try {
        FillFromAsset(s, s_assets[static_cast<size_t>(asset)]);
    } catch (...) {
        // The caller never receives a system that a refusal stopped half-way: it goes, and an element
        // it was made for is left to its layer.
        if (elementId != -1)
            ParticleSystem_FreeRecord(s);
        else
            ParticleSystem_Destroy(s);
        throw;
    }
    return s;
}
