/*
 * Hands the checkers of four runtime subsystems to the shared integrity check, each under its
 * family name; the checking itself is done by the functions passed.
 */
#include "runtime/runtime_integrity.h"

#include "base/integrity/integrity_check.h"
#include "runtime/gc/gc_integrity.h"
#include "runtime/registries/registry_integrity.h"
#include "runtime/values/object_integrity.h"
#include "runtime/values/ref_array_integrity.h"

void Runtime_AddIntegrityFamilies() {
    Integrity_AddFamily("collector", GC_CheckIntegrity);
    Integrity_AddFamily("arrays", RefArray_CheckIntegrity);
    Integrity_AddFamily("script objects", QXObject_CheckIntegrity);
    Integrity_AddFamily("registries", Registries_CheckIntegrity);
}
