/*
 * Dispatches one debugger query by its command number to the function that reads the request and
 * appends the reply; those functions share one bounded reader and one output buffer, and when one
 * reports that the request ended early, its partial output is undone.
 */
#include "debug/query/debug_queries.h"

#include "base/console/console.h"
#include "debug/query/debug_expression.h"
#include "debug/query/debug_query_commands.h"
#include "debug/debug_request.h"
#include "io/buffer/buffer.h"

void Debug_WriteQuery(int32_t command, IBuffer* in, IBuffer* out, DebugLinkView& link) {
    DebugRequest request(in);
    const int32_t replyStart = out->position;
    bool read;
    switch (command) {
    case 7:
        read = Debug_QueryInstances(request, out, link.firstLocalVariableId);
        break;
    case 8:
        read = Debug_QueryStructs(request, out);
        break;
    case 10:
        read = Debug_EvaluateWatches(request, out);
        break;
    case 11:
        read = Debug_QueryState(request, out, link);
        break;
    case 12:
        read = Debug_QueryArrays(request, out);
        break;
    case 13:
        read = Debug_QueryDataStructures(request, out);
        break;
    case 16:
        read = Debug_QueryBuffers(request, out, in);
        break;
    case 17:
        read = Debug_SetElement(request, out);
        break;
    case 18:
        read = Debug_QueryPixels(request, out);
        break;
    default:
        // An unknown command returns before the failure path, so nothing is appended and its
        // request bytes are not consumed here.
        DebugConsole().Output("Debug_ReadCommand: unknown command %d\n", command);
        return;
    }
    if (read) return;
    // The request ended early: nothing of it is answered, and nothing after it is read.
    request.Fail();
    // A count and whole items may already have been appended; output from before replyStart is
    // kept.
    out->position = replyStart;
    DebugConsole().Output("Debugger request %d ends early: dropped\n", command);
}
