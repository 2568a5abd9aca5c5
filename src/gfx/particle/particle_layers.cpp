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

// The system moves to the element made for it (its old element goes after the new one is in place); an
// element that could not be made (-1) leaves it where it was.
void MoveToElement(ParticleSystem* ps, int32_t made) {
    if (made == -1) return;
    const int32_t old = ps->elementId;
    ps->elementId = made;
    if (old != -1) s_link.removeElement(old);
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

void ParticleSystem_ForgetElement(int32_t s, int32_t elementId) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps != nullptr && elementId != -1 && ps->elementId == elementId) ps->elementId = -1;
}

void ParticleSystem_Clear(int32_t s, bool moveToDepthZero) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr) return;
    // The move first: a refusal raised while the new element is made leaves the system as it was.
    bool onLayer = false;
    if (moveToDepthZero && Particle_LayersAvailable() && !(LayerDepth(ps, &onLayer) == 0 && onLayer))
        MoveToElement(ps, s_link.addAtDepth(s, 0));
    ParticleSystem_Reset(s);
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
    // Queued before the depth is stored: a refused queue keeps the depth that the element's layer has.
    if (std::find(s_depthQueue.begin(), s_depthQueue.end(), s) == s_depthQueue.end()) s_depthQueue.push_back(s);
    ps->depth = depth;
}

void ParticleSystem_ApplyDepth(int32_t s) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr || !Particle_LayersAvailable()) return;
    MoveToElement(ps, s_link.addAtDepth(s, Trunc(ps->depth)));
}

void ParticleSystem_ApplyDepthQueue() {
    // Applying a depth runs no script (the queue does not change meanwhile); a refusal raised on the way
    // leaves that system and those after it queued.
    size_t applied = 0;
    try {
        for (; applied < s_depthQueue.size(); ++applied)
            ParticleSystem_ApplyDepth(s_depthQueue[applied]);
    } catch (...) {
        s_depthQueue.erase(s_depthQueue.begin(), s_depthQueue.begin() + static_cast<std::ptrdiff_t>(applied));
        throw;
    }
    s_depthQueue.clear();
}

const std::vector<int32_t>& ParticleSystem_DepthQueue() {
    return s_depthQueue;
}

void ParticleSystem_SetLayer(int32_t s, int32_t layerId) {
    ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr || !Particle_LayersAvailable()) return;
    // The new element is made before the old one goes: a refusal on the way leaves the system where it was.
    int32_t element = -1, depth = 0;
    if (s_link.addToLayer(s, layerId, &element, &depth) == 1 && element != -1) {
        MoveToElement(ps, element);
        ps->depth = static_cast<float>(depth);
        return;
    }
    MoveToElement(ps, s_link.addAtDepth(s, Trunc(ps->depth)));
}

int32_t ParticleSystem_GetLayer(int32_t s) {
    const ParticleSystem* ps = ParticleSystem_Get(s);
    if (ps == nullptr || ps->elementId == -1 || s_link.elementLayer == nullptr) return -1;
    int32_t depth = 0;
    bool automatic = false;
    const char* name = nullptr;
    return s_link.elementLayer(ps->elementId, &depth, &automatic, &name);
}

ParticleRoomEnd ParticleSystem_PrepareRoomEnd() {
    ParticleRoomEnd kept;
    if (!Particle_LayersAvailable()) return kept;
    const size_t length = static_cast<size_t>(ParticleSystem_TableLength());
    kept.names.assign(length, std::string());
    kept.named.assign(length, false);
    for (size_t i = 0; i < length; ++i) {
        const ParticleSystem* ps = ParticleSystem_Get(static_cast<int32_t>(i));
        if (ps == nullptr || ps->elementId == -1 || ps->destroyAtRoomEnd) continue;
        int32_t depth = 0;
        bool automatic = false;
        const char* name = nullptr;
        if (s_link.elementLayer(ps->elementId, &depth, &automatic, &name) != -1 && !automatic && name != nullptr) {
            kept.names[i] = name;
            kept.named[i] = true;
        }
    }
    return kept;
}

void ParticleSystem_FinishRoomEnd(ParticleRoomEnd&& kept) {
    if (!Particle_LayersAvailable()) return;
    // A second pass of one room end (for the systems its element release made) keeps the names the
    // first pass saved: those systems have left their elements, so this pass read no name for them.
    for (size_t i = 0; i < s_savedNames.size() && i < kept.names.size(); ++i)
        if (s_hasSavedName[i] && !kept.named[i]) {
            kept.names[i] = std::move(s_savedNames[i]);
            kept.named[i] = true;
        }
    s_savedNames = std::move(kept.names);
    s_hasSavedName = std::move(kept.named);
    for (int32_t s = 0; s < ParticleSystem_TableLength(); ++s) {
        ParticleSystem* ps = ParticleSystem_Get(s);
        if (ps == nullptr) continue;
        RemoveElement(ps);
        if (ps->destroyAtRoomEnd) ParticleSystem_Destroy(s);
    }
}

void ParticleSystem_RoomEnd() {
    ParticleSystem_FinishRoomEnd(ParticleSystem_PrepareRoomEnd());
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
