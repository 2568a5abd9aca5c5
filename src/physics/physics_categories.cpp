// Collision categories: 32 slots shared out among the objects whose instances have bodies.
#include "instance/instances/object.h"
#include "instance/instances/object_lists.h"
#include "physics/physics_world.h"

#include <vector>

namespace {

// The objects that the pair set links with object (the object itself for a pair with itself).
std::vector<int32_t> Partners(int32_t object) {
    std::vector<int32_t> partners;
    CollisionPairs_ForEach([&](int32_t a, int32_t b) {
        if (a == object) {
            if (b != -1) partners.push_back(b);
        } else if (b == object && a != -1) {
            partners.push_back(a);
        }
    });
    return partners;
}

} // namespace

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex, bool* overflow, bool* taken) {
    *overflow = false;
    if (taken != nullptr) *taken = false;
    const std::vector<int32_t> partners = Partners(objectIndex);
    if (partners.empty()) return -1;
    // An ancestor with as many partners shares its slot with the object.
    int32_t owner = objectIndex;
    for (int32_t steps = 0; steps <= Object_Count(); ++steps) {
        const CObject* record = Object_Get(owner);
        const CObject* parent = record != nullptr ? record->parent : nullptr;
        if (parent == nullptr || Partners(parent->index).size() != partners.size()) break;
        owner = parent->index;
    }
    int32_t chosen = -1;
    for (int32_t j = 0; j < 32 && chosen < 0; ++j)
        if (categories[j].object == owner) chosen = j;
    for (int32_t j = 0; j < 32 && chosen < 0; ++j) {
        if (categories[j].object != -1) continue;
        categories[j] = {owner, 1u << j, 0};
        chosen = j;
        if (taken != nullptr) *taken = true;
    }
    if (chosen < 0) {
        *overflow = true;
        return -1;
    }
    for (int32_t partner : partners) {
        for (PhysicsCategorySlot& slot : categories) {
            if (slot.object != partner) continue;
            categories[chosen].mask |= slot.category;
            slot.mask |= categories[chosen].category;
        }
    }
    return chosen;
}
