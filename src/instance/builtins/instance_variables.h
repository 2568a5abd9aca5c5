// The built-in instance variables (x, sprite_index, path_speed, layer ...). Each block
// registers its getters and setters with the built-in variable registry, in registration order;
// the runner calls the blocks in turn with the game-wide values that sit between them. A getter or
// setter receives the instance as self. Main thread only.
#pragma once

// x .. bbox_bottom: position and motion, identity, alarms, flags, depth and bounding box.
void InstanceVariables_RegisterMotion();
// sprite_index .. mask_index.
void InstanceVariables_RegisterImage();
// path_index .. timeline_loop.
void InstanceVariables_RegisterPath();
// (phy_rotation .. phy_col_normal_y come next: the physics layer registers them.)
// layer, in_sequence, sequence_instance, drawn_by_sequence. The layer reads -1 unless the instance is on
// a layer of the current room that was not made for a depth; a write takes the instance off its layer
// and, when the current room has the layer of that id, puts it there (else it only stores the id).
void InstanceVariables_RegisterLayer();
