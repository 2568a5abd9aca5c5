// The built-in instance variables (x, sprite_index, path_speed, layer ...). Each block
// registers its getters and setters with the built-in variable registry, in registration order;
// the runner calls the blocks in turn with the game-wide values that sit between them. A getter or
// setter receives the instance as self. Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// x .. bbox_bottom: position and motion, identity, alarms, flags, depth and bounding box.
void InstanceVariables_RegisterMotion();
// sprite_index .. mask_index.
void InstanceVariables_RegisterImage();
// path_index .. timeline_loop.
void InstanceVariables_RegisterPath();
// (phy_rotation .. phy_col_normal_y come next: the physics layer registers them.)
// layer, in_sequence, sequence_instance, drawn_by_sequence.
void InstanceVariables_RegisterLayer();

// The layer system's part of the layer variable; the layer system installs it. FindUserLayer
// answers whether the current room has the layer of that id and it was not made for a depth;
// MoveToLayer takes the instance off its layer and, when the current room has the layer of that id,
// puts it there. Without hooks there are no layers: reads give -1 and a write only stores the id.
struct InstanceLayerHooks {
    bool (*findUserLayer)(int32_t layerId);
    void (*moveToLayer)(CInstance* instance, int32_t layerId);
};
void InstanceVariables_SetLayerHooks(const InstanceLayerHooks& hooks);
