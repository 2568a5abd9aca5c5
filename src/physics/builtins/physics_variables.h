// The physics built-in variables of instances (phy_rotation .. phy_col_normal_y), in their registration
// order. Reads give undefined without a physics object, and those that use the world's scale also
// without a current room or world; writes go to the instance's body. Main thread only.
#pragma once

void PhysicsVariables_Register();
