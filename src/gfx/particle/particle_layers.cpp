#include "gfx/particle/particle_layers.h"

#include "gfx/particle/particle_assets.h"
#include "gfx/particle/particle_shapes.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_type.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/state/loaded_game.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

ParticleLayerLink s_link;
std::vector<int32_t> s_depthQueue;
std::vector<std::string> s_savedNames; // per system slot, between room end and room start
std::vector<bool> s_hasSavedName;

// A system's depth as a layer depth. part_system_depth stores any script number: NaN, infinite and
// huge depths are held to the int32 range.
int32_t Trunc(float depth) {
    return Double_ToInt32(depth);
}

void RemoveElement(ParticleSystem* ps) {
    if (ps->elementId != -1) s_link.removeElement(ps->elementId);
    ps->elementId = -1;
}

int32_t LayerDepth(const ParticleSystem* ps, bool* found) {
    int32_t depth = 0;
    bool automatic = false;
    const char* name = nullptr;
    *found = ps->elementId != -1 && s_link.elementLayer(ps->elementId, &depth, &automatic, &name) != -1;
    return depth;
}

int32_t NewSystem(bool persistent) {
    const int32_t s = ParticleSystem_NewRecord();
    ParticleSystem_Reset(s);
    ParticleSystem_Get(s)->destroyAtRoomEnd = !persistent;
    return s;
}

} // namespace

void Particle_SetLayerLink(const ParticleLayerLink& link) {
    s_link = link;
}

const ParticleLayerLink& Particle_LayerLink() {
    return s_link;
}

bool Particle_LayersAvailable() {
    return g_LoadedGame.newerLayout && s_link.addAtDepth != nullptr;
}

int32_t ParticleSystem_CreateWithLayer(int32_t layerId, bool persistent) {
    if (!Particle_LayersAvailable()) return -1;
    const int32_t s = NewSystem(persistent);
    ParticleSystem* ps = ParticleSystem_Get(s);
    int32_t element = -1, depth = 0;
    int32_t placed = 0;
    try {
        placed = layerId == -1 ? 0 : s_link.addToLayer(s, layerId, &element, &depth);
        if (placed == 0) {
            element = s_link.addAtDepth(s, 0);
            depth = 0;
        }
    } catch (...) {
        // A layer that refuses the element keeps nothing of it: neither does the table.
        ParticleSystem_FreeRecord(s);
        throw;
    }
    if (placed == -1 || element == -1) {
        ParticleSystem_FreeRecord(s);
        return -1;
    }
    ps->elementId = element;
    if (layerId != -1) ps->depth = static_cast<float>(depth);
    return s;
}

int32_t ParticleSystem_CreateForElement(int32_t elementId, bool persistent) {
    const int32_t s = NewSystem(persistent);
    ParticleSystem_Get(s)->elementId = elementId;
    return s;
}

void ParticleSystem_Clear(int32_t s, bool moveToDepthZero) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr) return;
    ParticleSystem_Reset(s);
    if (!moveToDepthZero || !Particle_LayersAvailable()) return;
    bool onLayer = false;
    if (LayerDepth(ps, &onLayer) == 0 && onLayer) return;
    RemoveElement(ps);
    ps->elementId = s_link.addAtDepth(s, 0);
}

void ParticleSystem_Destroy(int32_t s) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr) return;
    if (s_link.removeElement != nullptr) RemoveElement(ps);
    s_depthQueue.erase(std::remove(s_depthQueue.begin(), s_depthQueue.end(), s), s_depthQueue.end());
    ParticleSystem_FreeRecord(s);
}

void ParticleSystem_DestroyAll() {
    for (int32_t s = 0; s < ParticleSystem_TableLength(); ++s)
        ParticleSystem_Destroy(s);
    ParticleSystem_ReleaseTable();
    s_depthQueue.clear();
}

void ParticleSystem_SetDepth(int32_t s, float depth) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr) return;
    ps->depth = depth;
    if (std::find(s_depthQueue.begin(), s_depthQueue.end(), s) == s_depthQueue.end()) s_depthQueue.push_back(s);
}

void ParticleSystem_ApplyDepth(int32_t s) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr || !Particle_LayersAvailable()) return;
    RemoveElement(ps);
    ps->elementId = s_link.addAtDepth(s, Trunc(ps->depth));
}

void ParticleSystem_ApplyDepthQueue() {
    std::vector<int32_t> queue;
    queue.swap(s_depthQueue);
    for (int32_t s : queue)
        ParticleSystem_ApplyDepth(s);
}

void ParticleSystem_SetLayer(int32_t s, int32_t layerId) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr || !Particle_LayersAvailable()) return;
    RemoveElement(ps);
    int32_t element = -1, depth = 0;
    if (s_link.addToLayer(s, layerId, &element, &depth) == 1 && element != -1) {
        ps->elementId = element;
        ps->depth = static_cast<float>(depth);
    }
    if (ps->elementId == -1) ps->elementId = s_link.addAtDepth(s, Trunc(ps->depth));
}

int32_t ParticleSystem_GetLayer(int32_t s) {
    const ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr || ps->elementId == -1 || s_link.elementLayer == nullptr) return -1;
    int32_t depth = 0;
    bool automatic = false;
    const char* name = nullptr;
    return s_link.elementLayer(ps->elementId, &depth, &automatic, &name);
}

void ParticleSystem_RoomEnd() {
    if (!Particle_LayersAvailable()) return;
    const size_t length = static_cast<size_t>(ParticleSystem_TableLength());
    s_savedNames.assign(length, std::string());
    s_hasSavedName.assign(length, false);
    for (size_t i = 0; i < length; ++i) {
        const int32_t s = static_cast<int32_t>(i);
        ParticleSystem* ps = ParticleSystem_Get(s);
        if (ps == nullptr) continue;
        if (ps->elementId != -1) {
            int32_t depth = 0;
            bool automatic = false;
            const char* name = nullptr;
            if (s_link.elementLayer(ps->elementId, &depth, &automatic, &name) != -1 && !automatic &&
                name != nullptr) {
                s_savedNames[i] = name;
                s_hasSavedName[i] = true;
            }
            RemoveElement(ps);
        }
        if (ps->destroyAtRoomEnd) {
            s_hasSavedName[i] = false;
            ParticleSystem_Destroy(s);
        }
    }
}

void ParticleSystem_RoomStart() {
    if (!Particle_LayersAvailable()) return;
    for (int32_t s = 0; s < ParticleSystem_TableLength(); ++s) {
        ParticleSystem* ps = ParticleSystem_Get(s);
        if (ps == nullptr || ps->elementId != -1) continue;
        const size_t i = static_cast<size_t>(s);
        if (i < s_hasSavedName.size() && s_hasSavedName[i])
            ps->elementId = s_link.addToNamedLayer(s, s_savedNames[i].c_str(), Trunc(ps->depth));
        if (ps->elementId == -1) ps->elementId = s_link.addAtDepth(s, Trunc(ps->depth));
    }
    s_savedNames.clear();
    s_hasSavedName.clear();
}

void Particle_Init() {
    ParticleType_FreeAll();
    ParticleSystem_DestroyAll();
    ParticleAsset_FreeAll();
}

void Particle_FreeAll() {
    for (int32_t s = 0; s < ParticleSystem_TableLength(); ++s)
        ParticleSystem_FreeRecord(s);
    ParticleSystem_ReleaseTable();
    s_depthQueue.clear();
    ParticleType_FreeAll();
    ParticleAsset_FreeAll();
    Particle_FreeTextures();
    Particle_ForgetShapeNames();
}
