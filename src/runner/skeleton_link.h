// Installs the skeleton module: its sprite hooks, and its link to instances, events, data-structure maps
// and rooms.
#pragma once

void Runner_InstallSkeletonLink();
