// The hooks through which the layers below reach the instances: the script layer's targets, variables
// and `with`, the runtime's instance ids, the objects, paths and time lines of the asset lookup, the
// joystick and gesture events of input, the skeleton sprites' instances and event maps, and the
// instances whose boxes a changed sprite makes stale; and the integrity families of objects, time lines,
// paths and motion grids.
#pragma once

// Installs them. Installing again changes nothing.
void Instance_Install();
