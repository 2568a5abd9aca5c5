/*
 * Hands the integrity check one checking function for each record family, the data structures
 * first and then the high scores.
 */
#include "builtins/families/builtins_integrity.h"

#include "base/integrity/integrity_check.h"
#include "builtins/ds/ds_integrity.h"
#include "builtins/highscore/highscore_integrity.h"

void Builtins_AddIntegrityFamilies() {
    Integrity_AddFamily("ds", DS_CheckIntegrity);
    Integrity_AddFamily("high scores", HighScore_CheckIntegrity);
}
