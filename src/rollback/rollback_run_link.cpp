/*
 * Holds the single copy of the installed frame entry points.
 */
#include "rollback/rollback_run_link.h"

namespace {
RollbackRunLink g_link;
}

void Rollback_SetRunLink(const RollbackRunLink& link) {
    g_link = link;
}

const RollbackRunLink& Rollback_GetRunLink() {
    return g_link;
}
