// The cloud-storage built-ins: cloud_file_save, cloud_string_save and cloud_synchronise. Each checks
// its arguments, hands its texts and the result builder to the cloud hook and answers the id that the
// next asynchronous request will take. This platform has no cloud service: the hook does nothing
// unless a back end installs one, so no cloud event follows. Main thread only.
#pragma once

#include "io/async_queue.h"

#include <cstdint>

// Registers the three; the platform family binds them by name.
void Cloud_InitFunctions();

enum class CloudRequest { FileSave, StringSave, Synchronise };

// A cloud back end: the request with its data text and description (both null for a synchronise) and
// the result builder to give the asynchronous entry it makes for the request.
using CloudHook = void (*)(CloudRequest request, const char* data, const char* description,
                           AsyncProcessCallback result);
// Installs the back end; null restores the one that does nothing.
void Cloud_SetHook(CloudHook hook);

// What a back end puts in the user data of a finished cloud entry: the received bytes (the entry's
// data block, bytesReceived of them) hold the description before offset and the payload after it.
struct CloudReply {
    int32_t offset = 0;
};

// The result builder of a finished cloud entry (event kind 67): logs "CloudFuncAsync.
// nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %s.\n" and makes a map of "id", "errorString"
// (the payload when the status is below 0), "resultString" (the payload when the status is 0),
// "status" and "description" (unless the status is below 0); an entry without text holds 0.
int32_t Cloud_AsyncResult(HTTP_REQ_CONTEXT* entry, void* userData, int32_t* asyncMap);
