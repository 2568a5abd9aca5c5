/*
 * Connects extensions to the engine through function pointers. Io_ExtensionServices hands out the
 * services, and the caller later runs fillRunnerInterface to fill the table that extensions call.
 * Many entries point straight at engine functions; the small wrappers here adapt an argument list,
 * take the data-structure lock or check for null.
 */
#include "io/extension_link.h"

#include "builtins/digests/base64.h"
#include "builtins/ds/ds_locked.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "instance/instances/instance.h"
#include "instance/instances/object.h"
#include "io/async_queue.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/net/http_request.h"
#include "io/net/http_sprite.h"
#include "runtime/gc/gc.h"
#include "runtime/values/held_value.h"
#include "script/extensions/runner_interface.h"
#include "sprite/sprite_table.h"
#include "storage/show_message.h"


namespace {

bool MapAddInt64(int32_t map, const char* key, int64_t number) {
    return DsMap_AddInt64Locked(map, key, number, 0);
}

void MapAddBool(int32_t map, const char* key, bool value) {
    DsMap_AddBoolAt(map, key, value ? 1 : 0);
}

// The lock and the key's text are given back also when a refusal raises.
void MapAddValue(int32_t map, const char* key, const RValue* value) {
    if (key == nullptr || value == nullptr) return;
    // One lock spans both the lookup and the add, so a MapDestroy on another thread cannot delete
    // the map between them. An index without a map is ignored.
    DsMutexLock lock;
    if (CDS_Map* record = DS_GetMap(map)) {
        HeldValue name;
        RValue_SetString(&name.value, key);
        // A key whose copy memory refused (muted) would be stored as an empty text: nothing is added.
        if (name.value.str == nullptr || name.value.str->text == nullptr) return;
        record->Add(&name.value, value);
    }
}

void MapDestroy(int32_t map) {
    DsMutexLock lock;
    DsMap_DeleteIndex(map);
}

bool Base64Encode(const void* data, int64_t size, char* out, int64_t outSize) {
    // Counts in groups of four characters and asks for one group to spare: 5 bytes make 2 groups,
    // so outSize must be at least 12. Dividing outSize avoids multiplying the size, which could
    // overflow.
    if (outSize < 4 || outSize / 4 - 1 < (size + 2) / 3) return false;
    Base64_Encode(static_cast<const uint8_t*>(data), size, out, outSize);
    return true;
}

// A null buffer reads as position 0, just like a live one at its start, so the result cannot tell
// them apart.
int32_t BufferPosition(IBuffer* buffer) {
    return buffer != nullptr ? buffer->position : 0;
}
// This is the buffer's own pointer, not a copy, so writes through it change the buffer.
void* BufferData(IBuffer* buffer) {
    return buffer != nullptr ? buffer->data : nullptr;
}

// An empty sprite and the request record of its download (freed by the completion's clean-up).
void* SpriteAddEmpty(int32_t* sprite, int32_t xOrigin, int32_t yOrigin, int32_t frames, int32_t flags) {
    return Sprite_AddEmptyWithInfo(sprite, xOrigin, yOrigin, frames, flags);
}

// Requests of extensions: their callbacks build the result and free their context.
void HttpGet(const char* url, int32_t, QXHttpProcess process, QXHttpCleanup cleanup, void* context) {
    LoadSave_HttpGet(url, process, cleanup, context);
}

void HttpPost(const char* url, const char* body, QXHttpProcess process, QXHttpCleanup cleanup, void* context) {
    LoadSave_HttpPost(url, body, process, cleanup, context);
}

// The length travels with the body because an untyped pointer cannot show where its bytes end.
void HttpRequest(const char* url, const char* method, const char* headers, const void* body, QXHttpProcess process,
                 QXHttpCleanup cleanup, void* context, int32_t bodyLength) {
    LoadSave_HttpRequest(url, method, headers, body, process, cleanup, context, bodyLength, false);
}

// Assigns field by field, so a field not named here keeps what the caller had put in it.
void FillRunnerInterface(QXRunnerInterface* table) {
    table->ShowMessage = Platform_ShowMessage;
    table->AsyncPostMap = Async_PostDSMapEvent;
    table->AsyncPostMapBuffer = Async_PostDSMapEventWithBuffer;
    table->MapFromPairs = DsMap_CreateFromPairs;
    table->MapAddReal = DsMap_AddDoubleLocked;
    table->MapAddText = DsMap_AddStringLocked;
    table->MapAddInt64 = MapAddInt64;
    table->BufferCopyOut = Buffer_ExtensionCopyOut;
    table->BufferWrite = Buffer_ExtensionWrite;
    table->BufferCreate = Buffer_ExtensionCreate;
    // Unlike its neighbours this entry holds the result of a call made now, not the function
    // itself.
    table->AsyncIdCounter = Async_IdCounter();
    table->ListCreate = DsList_CreateNew;
    table->MapAddList = DsMap_AddListLocked;
    table->ListAddMap = DsList_AddMapLocked;
    table->MapClear = DsMap_ClearLocked;
    table->ListClear = DsList_ClearLocked;
    table->Base64Encode = Base64Encode;
    table->ListAddInt64 = DsList_AddInt64;
    table->MapAddBool = MapAddBool;
    table->MapAddValue = MapAddValue;
    table->MapDestroy = MapDestroy;
    table->BufferObject = Buffer_GetFromIndex;
    table->BufferPosition = BufferPosition;
    table->BufferData = BufferData;
    table->HttpGet = HttpGet;
    table->HttpPost = HttpPost;
    table->HttpRequest = HttpRequest;
    // These two are the process and clean-up callbacks for a sprite download, whose context is the
    // record that SpriteAddEmpty returns.
    table->SpriteLoadProcess = HttpSprite_Done;
    table->SpriteLoadCleanup = HttpSprite_Cleanup;
    table->SpriteAddEmpty = SpriteAddEmpty;
}

QXObjectBase* CreateInstance(int32_t object) {
    // A negative index stands for the internal object, so an extension can get an instance without
    // naming an object of the game. DestroyInstance is the counterpart of this call.
    return new CInstance(0, 0, 0, object < 0 ? Object_InternalIndex() : object, false);
}

void DestroyInstance(QXObjectBase* instance) {
    // With the collector on, the unreachable instance is the collector's to free.
    if (!g_GCEnabled) delete instance;
}

} // namespace

ExtensionServices Io_ExtensionServices() {
    ExtensionServices services;
    services.fillRunnerInterface = FillRunnerInterface;
    services.base64Decode = Base64_Decode;
    services.createInstance = CreateInstance;
    services.destroyInstance = DestroyInstance;
    return services;
}
