// A native extension library for the extension tests: functions under their plain and their
// built-in-signature names, a "RegisterCallbacks" function whose callbacks a thread of the library
// uses, the initialiser, and readers of what the library saw. It knows the runner only through the
// runner interface header, as any library does.
#include "script/extensions/runner_interface.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

// The engine's value and instance, as a library declares them: the value's 16-byte layout is part of
// the interface; the instance is only passed through.
struct RValue {
    union {
        double val;
        void* ptr;
    };
    uint32_t flags;
    uint32_t kind;
};
class CInstance;

namespace {

int g_Calls = 0;
std::string g_Text;
unsigned long g_InitSize = 0;
QXRunnerInterface g_Runner{};
bool g_Initialised = false;
std::string g_PreGraphicsArgument;

using PostMap = void (*)(int32_t, int32_t);
using MapFromPairs = int32_t (*)(int32_t, ...);
using MapAddReal = bool (*)(int32_t, const char*, double);
using MapAddText = bool (*)(int32_t, const char*, const char*);
PostMap g_Post = nullptr;
MapFromPairs g_Create = nullptr;
MapAddReal g_AddReal = nullptr;
MapAddText g_AddText = nullptr;

} // namespace

extern "C" {

__attribute__((visibility("default"))) double calls() {
    return g_Calls;
}

__attribute__((visibility("default"))) double add2(double a, double b) {
    ++g_Calls;
    return a + b;
}

// Number and text arguments mixed: the numbers summed, plus 100 × the length of each text.
__attribute__((visibility("default"))) double mix4(double a, const char* b, double c, const char* d) {
    ++g_Calls;
    return a + c + 100.0 * static_cast<double>(std::strlen(b) + std::strlen(d));
}
__attribute__((visibility("default"))) double mix4b(const char* a, double b, const char* c, double d) {
    ++g_Calls;
    return b + d + 100.0 * static_cast<double>(std::strlen(a) + std::strlen(c));
}

__attribute__((visibility("default"))) const char* greet(const char* name, double times) {
    ++g_Calls;
    g_Text.clear();
    for (int i = 0; i < static_cast<int>(times); ++i)
        g_Text += name;
    return g_Text.c_str();
}

__attribute__((visibility("default"))) const char* nothing() {
    ++g_Calls;
    return nullptr;
}

// Each argument weighted by its position, so that an argument in the wrong place shows.
__attribute__((visibility("default"))) double sum16(double a0, double a1, double a2, double a3, double a4,
                                                    double a5, double a6, double a7, double a8, double a9,
                                                    double a10, double a11, double a12, double a13,
                                                    double a14, double a15) {
    ++g_Calls;
    const double a[] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
    double sum = 0;
    for (int i = 0; i < 16; ++i)
        sum += a[i] * (i + 1);
    return sum;
}

__attribute__((visibility("default"))) double five_numbers(double, double, double, double, double) {
    ++g_Calls;
    return 5;
}

__attribute__((visibility("default"))) double PreGraphicsInitialisation(const char* argument) {
    g_PreGraphicsArgument = argument;
    return 1;
}
__attribute__((visibility("default"))) const char* pre_graphics_argument() {
    return g_PreGraphicsArgument.c_str();
}

__attribute__((visibility("default"))) double init_size() {
    return static_cast<double>(g_InitSize);
}

__attribute__((visibility("default"))) void TestRegisterCallbacks(void* post, void* create, void* addReal,
                                                                  void* addText) {
    g_Post = reinterpret_cast<PostMap>(post);
    g_Create = reinterpret_cast<MapFromPairs>(create);
    g_AddReal = reinterpret_cast<MapAddReal>(addReal);
    g_AddText = reinterpret_cast<MapAddText>(addText);
}

__attribute__((visibility("default"))) double callbacks_set() {
    return g_Post != nullptr && g_Create != nullptr && g_AddReal != nullptr && g_AddText != nullptr ? 4 : 0;
}

// Posts {"tag": tag, "status": 0, "count": 2} as Other 70 from a thread of the library.
__attribute__((visibility("default"))) double post_from_thread(const char* tag) {
    const std::string copy = tag;
    std::thread poster([copy] {
        const int32_t map = g_Create(1, "tag", 0.0, copy.c_str());
        g_AddReal(map, "status", 0);
        g_AddText(map, "note", "from a thread");
        g_Post(map, 70);
    });
    poster.join();
    return 1;
}

} // extern "C"

// The built-in signature: writes the argument count and the first argument's text back as a string.
__attribute__((visibility("default"))) void signature(RValue& result, CInstance*, CInstance*, int argc,
                                                      RValue* args) {
    ++g_Calls;
    if (!g_Initialised) return;
    char text[256];
    std::snprintf(text, sizeof text, "%d:%s", argc, argc > 0 ? g_Runner.ArgText(args, 0) : "");
    g_Runner.ValueSetText(&result, text);
}

__attribute__((visibility("default"))) void QXExtensionInitialise(const QXRunnerInterface* table,
                                                                  unsigned long size) {
    g_InitSize = size;
    g_Runner = *table;
    g_Initialised = true;
}
