/*
 * Pairs each family's name with the function that checks it and hands both to the integrity check;
 * nothing is checked here, the functions run when that check calls them.
 */
#include "io/io_integrity.h"

#include "base/integrity/integrity_check.h"
#include "io/async_integrity.h"
#include "io/buffer/buffer_integrity.h"
#include "io/file/file_integrity.h"
#include "io/net/http_integrity.h"
#include "io/net/net_integrity.h"

void Io_AddIntegrityFamilies() {
    Integrity_AddFamily("buffers", Buffer_CheckIntegrity);
    Integrity_AddFamily("async queue", Async_CheckIntegrity);
    Integrity_AddFamily("file handles", File_CheckIntegrity);
    Integrity_AddFamily("http requests", HTTP_CheckIntegrity);
    Integrity_AddFamily("sockets", Network_CheckIntegrity);
}
