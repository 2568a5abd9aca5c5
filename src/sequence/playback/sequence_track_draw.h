// Drawing a sequence element's tracks as its instance evaluated them for the current head: graphic tracks
// (a sprite frame), clip masks (a stencil mask over a subject), instance tracks (the instances the
// sequence made), particle tracks (a system made from the key's asset), nested sequences and text. The
// layer drawing reaches it through the sequence element hook (room/layers/layer_element_hooks.h). Main
// thread, inside the frame's drawing.
#pragma once

#include <cstdint>

class CSequence;
class CSequenceInstance;
class TrackEvalNode;
struct CSequenceLayerElement;

// Draws a sequence's top-level tracks: the origin (unless nested) moves the world for the call. Sub-tracks
// and nested sequences however deep take no native stack per level; a level the walk cannot make room for
// is left out whole, the world matrix and the clip states given back as they were.
void Layer_DrawSequenceRoot(const CSequenceLayerElement* element, CSequenceInstance* instance,
                            TrackEvalNode* nodes, float head, float previousHead, float direction,
                            CSequence* sequence, bool nested);

// Sets the drawing entry of the layer element hooks, keeping the others.
void Sequence_InstallTrackDrawing();
