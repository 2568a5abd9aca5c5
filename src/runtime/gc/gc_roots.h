// Engine-held roots: objects that no script value reaches but that the engine keeps alive (the
// instances that rooms and the debugger make outside every room, and later the records of audio,
// sequences and physics). Each owner registers a source; every collection step asks each source for
// its roots.
#pragma once

struct GCGeneration;

// Adds the source's roots to the generation being collected with record.AddRoot.
using GCRootSource = void (*)(GCGeneration& record);

// Registers a source once; adding it again changes nothing. Main thread only.
void GC_AddRootSource(GCRootSource source);
// Unregisters a source; one never added is ignored.
void GC_RemoveRootSource(GCRootSource source);

// Asks every registered source, in registration order, for its roots.
void GC_CollectEngineRoots(GCGeneration& record);
