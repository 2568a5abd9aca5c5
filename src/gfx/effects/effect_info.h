// Effect information: what a layer effect or fx object is. Its name, display name, kind (a filter runs a
// shader, an effect runs a script struct), the shader or constructor script it uses, and its typed
// parameters with default, minimum and maximum value blocks. Descriptions are JSON texts (the FEDS chunk
// of the game data file, or a global variable "<name>_info"); the effects manager keeps them by name.
//
// JSON keys: "name", "displayname", "type" ("filter" or "effect"), "parameters" (an array of objects
// with "name", "displayname", "type" ("float", "int", "bool", "sampler"), "elements", "arraysize",
// "defaults"/"default", "min", "max" and, for samplers, "options" ("repeat" and "filter" between "|").
// A block holds elements x max(array size, 1) values of the type, zero-filled past what the text gives.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum EffectKind : int32_t {
    EFFECT_KIND_NONE = 0,
    EFFECT_KIND_FILTER = 1, // runs a shader
    EFFECT_KIND_SCRIPT = 2, // runs a struct made by a constructor script
};

enum EffectParamType : int32_t {
    EFFECT_PARAM_NONE = 0,
    EFFECT_PARAM_FLOAT = 1,
    EFFECT_PARAM_INT = 2,
    EFFECT_PARAM_BOOL = 3,
    EFFECT_PARAM_SAMPLER = 4, // values are sprite names
};

// The largest number of values one block may hold; a parameter asking for more is malformed.
constexpr int64_t kEffectMaxBlockValues = 65536;

// One value block; only the vector of the parameter's type is filled (with ValueCount() entries).
struct EffectValues {
    bool present = false;
    std::vector<float> floats;
    std::vector<int32_t> ints;
    std::vector<uint8_t> bools;
    std::vector<std::string> texts;
};

struct EffectParam {
    std::string name; // empty: none
    std::string displayName;
    int32_t type = EFFECT_PARAM_NONE;
    int32_t elements = 0;  // values per element; 0 when absent
    int32_t arraySize = 0; // elements; 0 when absent (one element)
    EffectValues defaults, minimum, maximum;
    bool repeat = false; // samplers: the texture repeats
    bool filter = false; // samplers: the texture is filtered

    // elements x max(array size, 1).
    int64_t ValueCount() const;
};

struct EffectInfo {
    std::string name;
    std::string displayName;
    std::string shader; // filters: the shader's name; scripted effects: the constructor script's name
    int32_t type = EFFECT_KIND_NONE;
    std::vector<EffectParam> params;

    const EffectParam* FindParam(const char* paramName) const;
};

// Fills info from the JSON text. The name stays as given when the text has no "name"; the shader becomes
// the name for a scripted effect, else the name followed by "_shader". A parameter entry that is not an
// object, or whose value blocks would be negative or hold more than kEffectMaxBlockValues values, is
// skipped with "Malformed parameter in filter/effect %s\n" on the debug console. A text that is valid JSON
// but no object leaves info unchanged. False (info unchanged) when the text is no JSON.
[[nodiscard]] bool EffectInfo_Parse(EffectInfo* info, const char* text);

// The description of a name found nowhere: name and display name the name; a scripted effect running the
// script of that name when it starts with "effect_" or "_effect_", else a filter running "<name>_shader";
// no parameters.
void EffectInfo_MakeDefault(EffectInfo* info, const char* name);
