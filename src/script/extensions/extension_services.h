// What the extension code needs of the layers above the script layer, installed by io (Io_Install) before
// any game data loads. Every member may stay null: the code that needs it then fails soft (options read
// as undefined without a decoder; no initialisation runs without instances). Main thread only.
#pragma once

#include <cstdint>

class QXObjectBase;
struct QXRunnerInterface;

struct ExtensionServices {
    // Fills the entries of the runner interface that reach the data structures, buffers, HTTP, the
    // asynchronous queue and the message box.
    void (*fillRunnerInterface)(QXRunnerInterface* table) = nullptr;
    // Base64 decoding as the engine's Base64_Decode does it.
    void (*base64Decode)(const char* text, int64_t size, uint8_t* out, bool terminate) = nullptr;
    // A new instance of the object at (0, 0) (object -1: the engine's internal object), and its removal.
    QXObjectBase* (*createInstance)(int32_t object) = nullptr;
    void (*destroyInstance)(QXObjectBase* instance) = nullptr;
};

void Extension_SetServices(const ExtensionServices& services);
const ExtensionServices& Extension_Services();
