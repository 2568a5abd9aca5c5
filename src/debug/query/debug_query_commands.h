// The query commands behind Debug_WriteQuery, one per command. Each reads its request through the
// bounded reader and appends its reply data; false when the request ended early (the caller then
// takes the partial reply back).
#pragma once

#include <cstdint>

class DebugRequest;
class IBuffer;
struct DebugLinkView;

bool Debug_QueryInstances(DebugRequest& in, IBuffer* out, int32_t firstLocalId); // 7
bool Debug_QueryStructs(DebugRequest& in, IBuffer* out);                        // 8
bool Debug_QueryArrays(DebugRequest& in, IBuffer* out);                         // 12
bool Debug_QueryDataStructures(DebugRequest& in, IBuffer* out);                 // 13
bool Debug_QueryBuffers(DebugRequest& in, IBuffer* out, const IBuffer* request); // 16
bool Debug_SetElement(DebugRequest& in, IBuffer* out);                          // 17
bool Debug_QueryPixels(DebugRequest& in, IBuffer* out);                         // 18
bool Debug_QueryState(DebugRequest& in, IBuffer* out, DebugLinkView& link);     // 11
