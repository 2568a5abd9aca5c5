// The table of runner functions that a native extension's initialiser receives: 99 pointers, 792
// bytes, entry i at byte 8 × i. The order and every entry's parameters are a machine-level interface
// that libraries compile against; this header is self-contained so that they can include it.
//
// Memory from Alloc, Realloc, DuplicateText and BufferCopyOut belongs to the library and is freed with
// Free. Texts that ArgText, ValueKindName, ExtensionOptionText and SavePrefix return belong to the
// runner. A map handed to AsyncPostMap or AsyncPostMapBuffer (and that buffer) belongs to the runner
// from then on. The ds entries, the buffer entries and the asynchronous posts may be called from the
// library's own threads; every other entry is for the main thread.
#pragma once

#include <cstdint>

// The table uses these types only through pointers, so a library can pass them along without
// knowing their layout.
struct RValue;
class QXObjectBase;
class Mutex;
class IBuffer;
class HTTP_REQ_CONTEXT;

// The callbacks of an HTTP request: process answers the Other event subtype to raise and sets the map
// to hand over as async_load; cleanup then frees the context.
using QXHttpProcess = int32_t (*)(HTTP_REQ_CONTEXT* request, void* context, int32_t* map);
using QXHttpCleanup = void (*)(HTTP_REQ_CONTEXT* request);

// Libraries find an entry by its byte offset alone, so an entry must not be moved, removed or
// given other parameters; ValueKind, entry 26, has to stay at byte 208. The members have no
// default values: a table declared without braces holds indeterminate pointers until
// Extension_FillRunnerInterface clears and fills it, and an entry that has no supplier is null
// afterwards.
struct QXRunnerInterface {
    // Formatted text is cut at 1023 bytes here and in RaiseError; PrintRelease measures the text
    // first and prints all of it.
    void (*PrintDebug)(const char* format, ...);                                        // 0
    void (*PrintRelease)(const char* format, ...);                                      // 1
    void (*ShowMessage)(const char* text);                                              // 2
    void (*RaiseError)(const char* format, ...);                                        // 3
    void* (*Alloc)(int32_t size);                                                       // 4
    void* (*Realloc)(void* memory, int32_t size);                                       // 5
    // Takes only memory of the runner's memory manager. The C library's malloc and free must not
    // be mixed with it.
    void (*Free)(void* memory);                                                         // 6
    char* (*DuplicateText)(const char* text);                                           // 7
    // For entries 8 to 16 index counts from 0. No argument count is passed, so the library must
    // stay within the count it was called with.
    bool (*ArgBool)(RValue* args, int32_t index);                                       // 8
    float (*ArgFloat)(RValue* args, int32_t index);                                     // 9
    double (*ArgReal)(RValue* args, int32_t index);                                     // 10
    int32_t (*ArgInt32)(RValue* args, int32_t index);                                   // 11
    uint32_t (*ArgUint32)(RValue* args, int32_t index);                                 // 12
    int64_t (*ArgInt64)(RValue* args, int32_t index);                                   // 13
    void* (*ArgPointer)(RValue* args, int32_t index);                                   // 14
    int64_t (*ArgPointerOrInt)(RValue* args, int32_t index);                            // 15
    const char* (*ArgText)(RValue* args, int32_t index);                                // 16
    bool (*ValueBool)(RValue* value);                                                   // 17
    double (*ValueReal)(RValue* value);                                                 // 18
    void* (*ValuePointer)(RValue* value);                                               // 19
    int64_t (*ValueInt64)(RValue* value);                                               // 20
    int32_t (*ValueInt32)(RValue* value);                                               // 21
    uint32_t (*ValueHash)(RValue* value);                                               // 22
    void (*ArraySet)(RValue* target, RValue* value, QXObjectBase* self, int32_t index); // 23
    bool (*ElementGet)(RValue* result, RValue* value, QXObjectBase* self, int32_t index, bool write,
                       bool grow);                                                  // 24
    void (*ValueCopy)(RValue* destination, const RValue* source);                   // 25
    int32_t (*ValueKind)(const RValue* value);                                      // 26
    // Leaves the value undefined instead of pointing at freed contents, so it can be filled again.
    void (*ValueRelease)(RValue* value);                                            // 27
    // A null text is stored as the empty string.
    void (*ValueSetText)(RValue* value, const char* text);                          // 28
    // Replaces what the value held. A count of 0 or below gives an empty array, and numbers is not
    // read then.
    void (*ValueSetRealArray)(RValue* value, int32_t count, const double* numbers); // 29
    int32_t (*ScriptFind)(const char* name);                                        // 30
    // Stays null and only holds its place: without it FunctionFind would move from byte 256 to
    // 248.
    void* Empty31;                                                                  // 31
    // Tries scripts, then extension functions, then built-ins. id must not be null: it is written
    // even on failure, as -1.
    bool (*FunctionFind)(const char* name, int32_t* id);                            // 32
    // cleanup takes the request alone, so whatever it has to free must be reachable from there.
    void (*HttpGet)(const char* url, int32_t ignored, QXHttpProcess process, QXHttpCleanup cleanup,
                    void* context); // 33
    void (*HttpPost)(const char* url, const char* body, QXHttpProcess process, QXHttpCleanup cleanup,
                     void* context); // 34
    // The body has an explicit length and no text type, so it may contain zero bytes; HttpPost
    // takes its body as plain text without a length.
    void (*HttpRequest)(const char* url, const char* method, const char* headers, const void* body,
                        QXHttpProcess process, QXHttpCleanup cleanup, void* context,
                        int32_t bodyLength); // 35
    // These two have the callback types above, so a library can hand them to the HTTP entries as
    // process and cleanup.
    QXHttpProcess SpriteLoadProcess;         // 36
    QXHttpCleanup SpriteLoadCleanup;         // 37
    void* (*SpriteAddEmpty)(int32_t* sprite, int32_t xOrigin, int32_t yOrigin, int32_t frames,
                            int32_t flags);                                   // 38 (null: no memory)
    int64_t (*ClockMicroseconds)();                                           // 39
    void (*SleepMicroseconds)(int64_t microseconds, bool precise);            // 40
    // The library owns the mutex and gives it back through MutexDestroy. A null name becomes
    // "extension".
    Mutex* (*MutexCreate)(const char* name);                                  // 41
    void (*MutexDestroy)(Mutex* mutex);                                       // 42
    void (*MutexLock)(Mutex* mutex);                                          // 43
    void (*MutexUnlock)(Mutex* mutex);                                        // 44
    void (*AsyncPostMap)(int32_t map, int32_t subtype);                       // 45
    void (*AsyncPostMapBuffer)(int32_t map, int32_t buffer, int32_t subtype); // 46
    // The compiler cannot check the arguments after count, and they get the default promotions: a
    // float arrives as a double, a bool as an int.
    int32_t (*MapFromPairs)(int32_t count, ...);                              // 47
    bool (*MapAddReal)(int32_t map, const char* key, double number);          // 48
    bool (*MapAddText)(int32_t map, const char* key, const char* text);       // 49
    bool (*MapAddInt64)(int32_t map, const char* key, int64_t number);        // 50
    bool (*BufferCopyOut)(int32_t buffer, void** data, int32_t* size);        // 51
    int32_t (*BufferWrite)(int32_t buffer, int32_t offset, const void* data, int32_t size, bool grow,
                           bool wrap);                                                  // 52
    int32_t (*BufferCreate)(int32_t size, int32_t kind, int32_t alignment);             // 53
    int32_t* RunnerWord;                                                                // 54
    int32_t* AsyncIdCounter;                                                            // 55
    int32_t (*ListCreate)();                                                            // 56
    void (*MapAddList)(int32_t map, const char* key, int32_t list);                     // 57
    void (*ListAddMap)(int32_t list, int32_t map);                                      // 58
    void (*MapClear)(int32_t map);                                                      // 59
    void (*ListClear)(int32_t list);                                                    // 60
    bool (*GameFileExists)(const char* name);                                           // 61
    bool (*GameFilePath)(char* out, int32_t size, const char* name);                    // 62
    bool (*SaveFileExists)(const char* name);                                           // 63
    bool (*SaveFilePath)(char* out, int32_t size, const char* name);                    // 64
    // Base64 makes 4 characters of every 3 bytes begun: 10 bytes become 16 characters, and a
    // terminator would need one more in outSize.
    bool (*Base64Encode)(const void* data, int64_t size, char* out, int64_t outSize);   // 65
    void (*ListAddInt64)(int32_t list, int64_t number);                                 // 66
    bool (*AllowReadDirectory)(const char* path);                                       // 67
    bool (*AllowReadFile)(const char* path);                                            // 68
    bool (*AllowSaveDirectory)(const char* path);                                       // 69
    bool (*AllowSaveFile)(const char* path);                                            // 70
    const char* (*ValueKindName)(const RValue* value);                                  // 71
    void (*MapAddBool)(int32_t map, const char* key, bool value);                       // 72
    void (*MapAddValue)(int32_t map, const char* key, const RValue* value);             // 73
    void (*MapDestroy)(int32_t map);                                                    // 74
    // Must come before the entries that add members, because those do nothing on a value that
    // holds no struct.
    void (*StructCreate)(RValue* value);                                                // 75
    void (*StructAddBool)(RValue* value, const char* key, bool member);                 // 76
    void (*StructAddReal)(RValue* value, const char* key, double member);               // 77
    void (*StructAddInt32)(RValue* value, const char* key, int32_t member);             // 78
    void (*StructAddValue)(RValue* value, const char* key, const RValue* member);       // 79
    // A null member is stored as the empty string, so the key is still added.
    void (*StructAddText)(RValue* value, const char* key, const char* member);          // 80
    bool (*ReadDirectoryAllowed)(const char* path);                                     // 81
    bool (*SavePathAllowed)(const char* path);                                          // 82
    void (*AllowReadPath)(const char* path, bool directory);                            // 83
    bool (*DirectoryExists)(const char* path);                                          // 84
    IBuffer* (*BufferObject)(int32_t buffer);                                           // 85
    int32_t (*BufferPosition)(IBuffer* buffer);                                         // 86
    void* (*BufferData)(IBuffer* buffer);                                               // 87
    const char* (*SavePrefix)();                                                        // 88
    // The same function as entry 78. Both places must stay filled, since a library may have been
    // compiled to use either.
    void (*StructAddInt32Alt)(RValue* value, const char* key, int32_t member);          // 89
    // Keeps whole numbers that a double cannot: 9007199254740993 passed through StructAddReal
    // would become 9007199254740992.
    void (*StructAddInt64)(RValue* value, const char* key, int64_t member);             // 90
    // Null when the value holds no struct or key is null.
    RValue* (*StructGetMember)(RValue* value, const char* key);                         // 91
    // Set count to the size of keys before the call. With a null keys or count no name is stored,
    // but the answer is still the number of members, so a first call can find the size needed.
    int32_t (*StructGetKeys)(RValue* value, const char** keys, int32_t* count);         // 92
    // Answers the argument itself, not the struct inside it. Null means that the type was wrong
    // and an error has been raised.
    RValue* (*ArgStruct)(RValue* args, int32_t index);                                  // 93
    // Option values are kept as Base64 text, so without an installed decoder the option reads as
    // undefined.
    void (*ExtensionOptionValue)(RValue* out, const char* package, const char* option); // 94
    const char* (*ExtensionOptionText)(const char* package, const char* option);        // 95
    double (*ExtensionOptionReal)(const char* package, const char* option);             // 96
    // Answers 0 in all cases.
    uint8_t (*RunnerFlag)();                                                            // 97
    int32_t (*ValueArrayLength)(const RValue* value);                                   // 98
};

// 99 pointers of 8 bytes make 792, so this also stops a build with 4-byte pointers, where the size
// would be 396. Adding an entry means changing the number here.
static_assert(sizeof(QXRunnerInterface) == 792, "the runner interface is 99 pointers");

// The library's initialiser: (the table, its size in bytes). The table lives only during the call.
using QXExtensionInitialiseFunction = void (*)(const QXRunnerInterface* table, unsigned long size);
// Its exported name, g++'s name of void QXExtensionInitialise(const QXRunnerInterface*, unsigned long).
constexpr const char* kQXExtensionInitialiseName = "_Z21QXExtensionInitialisePK17QXRunnerInterfacem";
