/*
 * Sets up evaluation nodes, keeps the objects they point to alive through garbage collection, and
 * hands sibling chains to scripts. Marking follows the same nextSibling links that the list read
 * walks, so a whole chain is reached from its first node.
 */
#include "sequence/playback/track_eval_node.h"

#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "sequence/objects/sequence_values.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_track.h"

#include <vector>

TrackEvalNode::TrackEvalNode() {
    objectKind = OBJECT_KIND_EVAL_NODE;
    TrackEvalNode_InitProperties(this);
}

bool TrackEvalNode::Mark(uint32_t* bitmap, uint32_t bitCount) {
    // When the base class returns false, nothing further is queued from this node.
    if (!QXObjectBase::Mark(bitmap, bitCount)) return false;
    if (track != nullptr) GC_QueueForMark(track, false);
    if (track != nullptr && track->type == TRACK_SEQUENCE && sequence != nullptr)
        GC_QueueForMark(sequence, false);
    if (nextSibling != nullptr) GC_QueueForMark(nextSibling, false);
    if (parent != nullptr) GC_QueueForMark(parent, false);
    if (firstChild != nullptr) GC_QueueForMark(firstChild, false);
    return true;
}

void TrackEvalNode_ListResult(TrackEvalNode* first, RValue* result, int32_t argc, RValue* args) {
    std::vector<TrackEvalNode*> nodes;
    for (TrackEvalNode* node = first; node != nullptr; node = node->nextSibling)
        nodes.push_back(node);
    const auto count = static_cast<int32_t>(nodes.size());
    if (argc > 0) {
        // For a chain of 3 nodes, indices 0 to 2 are valid; an empty chain rejects every index,
        // but gives an array of length 0 when read without one. The error path returns before
        // nodes is indexed.
        const int32_t index = Sequence_IndexArgument(args, 0);
        if (index < 0 || index >= count) {
            Code_RaiseError("trying to access index %d from an array with %d elements", index, count);
            return;
        }
        Sequence_SetObjectResult(result, nodes[index]);
        return;
    }
    RefDynamicArrayOfRValue* array = Sequence_NewArrayResult(result, count);
    if (array == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
        Sequence_SetArrayObject(array, i, nodes[i]);
}
