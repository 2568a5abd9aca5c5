/*
 * Constructs the shared rollback state on the first call; later calls return the same object.
 */
#include "rollback/rollback_context.h"

RollbackContext& Rollback_Context() {
    static RollbackContext context;
    return context;
}
