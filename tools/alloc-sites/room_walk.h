// A check that scenarios of a running game share.
#pragma once

// The room's instances are the instance map's, of known objects; its layers' elements are theirs, and
// the instance elements are bound to live instances or to none. Each break is a problem of the run.
void SitesScenario_WalkRoom();
