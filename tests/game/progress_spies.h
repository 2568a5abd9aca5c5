// Spies for the built-ins that the compiled events of the tokens, the menu and the level start call:
// each appends a line to Calls(). A test registers them before the engine's own built-ins (so they win
// the name) or points the game's name records at them.
#pragma once

#include "game/game_symbols.h"
#include "instance/instances/instance.h"
#include "instance/instances/instance_commands.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/ref_string.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/variable_access.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace progress {

inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// What the spies answer: the master gain last set (1 at the start of a test).
inline double& MasterGain() {
    static double gain = 1;
    return gain;
}

// What the spies answer: window_get_fullscreen's state.
inline bool& FullScreen() {
    static bool full = false;
    return full;
}

inline std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

inline double ArgNumber(const RValue* args, int32_t i) {
    return RValue_ToReal(&args[i]);
}

// The global LEW as a number (-1 when it holds none).
inline double Level() {
    RValue value{};
    Variable_GetValue(GC_GetGlobalObject(), Game_VariableId(GV_LEW), ARRAY_INDEX_NONE, &value, false, false);
    const double level = RValue_GetKind(&value) == RVK_NUMBER ? value.val : -1;
    RValue_Free(&value);
    return level;
}

// "audio_play_sound(<sound>)", or "audio_play_sound(<sound>, looped)" for a looping play.
inline void SpyPlaySound(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const bool looped = argc > 2 && RValue_ToBool(&args[2]);
    Calls().push_back("audio_play_sound(" + Number(ArgNumber(args, 0)) + (looped ? ", looped" : "") + ")");
}

inline void SpyMasterGain(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    MasterGain() = ArgNumber(args, 0);
    Calls().push_back("audio_master_gain(" + Number(ArgNumber(args, 0)) + ")");
}

// A query: answers the spied master gain and notes nothing.
inline void SpyGetMasterGain(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, MasterGain());
}

inline void SpyGetFullScreen(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetBool(result, FullScreen());
}

inline void SpySetFullScreen(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    FullScreen() = RValue_ToBool(&args[0]);
    Calls().push_back("window_set_fullscreen(" + Number(ArgNumber(args, 0)) + ")");
}

// Every instance_create_depth of the run: the object and the point asked for, in call order.
struct Made {
    int32_t object;
    double x, y;
};
inline std::vector<Made>& Created() {
    static std::vector<Made> made;
    return made;
}

// Creates the instance as the built-in does, noting the object and the level counter at that moment
// (and the point in Created()).
inline void SpyCreate(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t object = static_cast<int32_t>(ArgNumber(args, 3));
    Calls().push_back("create(" + std::to_string(object) + ") LEW " + Number(Level()));
    Created().push_back({object, ArgNumber(args, 0), ArgNumber(args, 1)});
    CInstance* made = Command_CreateInstance(object, static_cast<float>(ArgNumber(args, 0)),
                                             static_cast<float>(ArgNumber(args, 1)),
                                             static_cast<int32_t>(ArgNumber(args, 2)));
    RValue_SetReal(result, made != nullptr ? made->id : -4);
}

// The file whose contents the unlock spy notes (none when empty).
inline std::filesystem::path& SaveFileAtUnlock() {
    static std::filesystem::path path;
    return path;
}

inline void SpyUnlock(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    std::string line = "unlock(";
    for (int32_t i = 0; i < argc; ++i)
        line += std::string(i > 0 ? ", " : "") + (args[i].kind == RVK_STRING ? args[i].str->text : "?");
    line += ")";
    if (!SaveFileAtUnlock().empty()) {
        std::ifstream in(SaveFileAtUnlock(), std::ios::binary);
        line += " file " + std::string(std::istreambuf_iterator<char>(in), {});
    }
    Calls().push_back(line);
}

} // namespace progress
