// What the elements of room layers ask of the sequence subsystem: a new instance for a sequence element,
// its event methods, the release of its track resources, its update before drawing, and the animation of
// sprite elements whose sprites are timed by their own sequence. The sequences
// install these into the layer manager's element hooks (Sequence_Install); the drawing of the node tree is
// not among them.
#pragma once

// Sets the sequence entries of the layer element hooks, keeping the others.
void Sequence_InstallLayerHooks();
