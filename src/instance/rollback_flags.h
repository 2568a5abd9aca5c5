// The switches a rollback session sets while it runs; all are off without one. Tests set them.
#pragma once

// Queries on managed objects walk their instance lists instead of the collision tree, and
// place_free walks the active list.
extern bool Rollback_ManagedInstanceMode;
// True during a draw or destroy event before the rollback start event: managed instances may then
// be neither destroyed nor changed.
extern bool Rollback_DrawDestroyGuard;
