// The runner's variables of the instance list: display_aa, delta_time and webgl_enabled, registered in
// that order between the physics variables and layer. A getter ignores self. Main thread only.
#pragma once

void RunnerVariables_RegisterFrame();
