// TrackEvalNode (object kind 18, script class "SequenceEvalNode"): the evaluated state of one track of
// a playing sequence. The nodes of a track list are chained through nextSibling in list order; the
// nodes of a track's sub-tracks (or of a nested sequence) hang under firstChild. Nodes are reused from
// frame to frame position by position and live as long as their sequence instance.
//
// Parameter bits (1 << parameter index, sequence_parameters.h) name the values a node carries:
// setMask holds those set this pass (own and inherited), creationMask those that flagged parameter
// tracks set once and keep. valueFlags: 1 x origin set by script, 2 y origin set by script, 4 image
// speed set, 8 image index set.
#pragma once

#include "gfx/matrix.h"
#include "sequence/objects/sequence_object.h"

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;

enum EvalNodeValueFlag : uint8_t {
    NODE_XORIGIN_SET = 1,
    NODE_YORIGIN_SET = 2,
    NODE_IMAGESPEED_SET = 4,
    NODE_IMAGEINDEX_SET = 8,
};

class TrackEvalNode : public CSequenceBaseClass {
  public:
    // A node with the creation values below and its script properties.
    TrackEvalNode();

    // Keeps its track, the nested sequence of a sequence track, its sibling, parent and first child.
    bool Mark(uint32_t* bitmap, uint32_t bitCount) override;

    CSequenceBaseTrack* track = nullptr;
    Matrix4 matrix{};
    float lastEvalHead = -1;
    uint8_t valueFlags = 0;
    uint32_t creationMask = 0;
    uint32_t setMask = 0;
    float posx = 0, posy = 0;
    float rotation = 0;
    float scalex = 1, scaley = 1;
    float colourMultiply[4] = {1, 1, 1, 1}; // red, green, blue, alpha
    float colourAdd[4] = {0, 0, 0, 0};
    float xorigin = 0, yorigin = 0;
    float gain = 1, pitch = 1, falloff = 0;
    float imageindex = 0, imagespeed = 1;
    float imageFrames = 0; // image frames since the active key began; -1 when not computed

    // Values by track kind: graphic spriteIndex; audio emitterIndex and the playing voice; sequence
    // the nested sequence and its id; instance instanceID; text the five layout values.
    int32_t spriteIndex = -1;
    int32_t emitterIndex = -1;
    int32_t soundIndex = -1;
    CSequence* sequence = nullptr;
    int32_t sequenceID = -1;
    int32_t instanceID = -4;
    float frameSizeX = 0, frameSizeY = 0;
    float characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;

    TrackEvalNode* nextSibling = nullptr;
    TrackEvalNode* parent = nullptr;
    TrackEvalNode* firstChild = nullptr;
};

// The local matrix of a transform: T(-xorigin, -yorigin) (only when an origin is not 0) x S(scale) x
// Rz(rotation, degrees) x T(pos), row vectors.
void Sequence_BuildLocalMatrix(Matrix4* out, float posx, float posy, float scalex, float scaley,
                               float rotation, float xorigin, float yorigin);

// Installs the 31 script properties of a node (eval_node_properties.cpp).
void TrackEvalNode_InitProperties(TrackEvalNode* node);
// The read of an activeTracks property: the chain from first as a new array, or with an index (argc
// above 0) that node, or the error "trying to access index %d from an array with %d elements".
void TrackEvalNode_ListResult(TrackEvalNode* first, struct RValue* result, int32_t argc, struct RValue* args);
