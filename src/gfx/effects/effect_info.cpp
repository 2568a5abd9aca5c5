/*
 * Turns JSON descriptions into effect information, and makes default information for a name
 * without one. EffectInfo_Parse owns the parsed tree for the length of the call, reads the header
 * fields and hands each parameter entry to ParseParam. That checks the sizes before FillBlock
 * allocates by them, then reads defaults, range and sampler options. The JSON pointers passed
 * between the helpers are borrowed from the tree, so what must outlive the call is copied into
 * strings and vectors.
 */
#include "gfx/effects/effect_info.h"

#include "base/console/console.h"
#include "base/numbers/math_util.h"

#include <json-c/json.h>

#include <cmath>
#include <cstring>

namespace {

// Frees the parsed tree at the end of the scope.
struct JsonHolder {
    json_object* root = nullptr;
    ~JsonHolder() {
        // Dropping the root's reference also ends every pointer that Member returned, on each
        // return path of the parse.
        if (root != nullptr) json_object_put(root);
    }
};

// A key that is absent and a key holding JSON null both come back as null, so callers treat them
// alike.
json_object* Member(json_object* object, const char* key) {
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? value : nullptr;
}

bool IsArray(json_object* value) {
    return value != nullptr && json_object_is_type(value, json_type_array);
}

// A text member; empty when absent or null.
std::string TextMember(json_object* object, const char* key) {
    json_object* value = Member(object, key);
    // json-c returns the JSON text of a value that is not a string, so a number given as a name is
    // taken as its digits.
    const char* text = value != nullptr ? json_object_get_string(value) : nullptr;
    return text != nullptr ? text : "";
}

// The value as a 64-bit integer; false for a number that is not finite, which has none (json-c's own
// conversion of one is undefined).
bool IntegerValue(json_object* value, int64_t* out) {
    if (json_object_is_type(value, json_type_double) && !std::isfinite(json_object_get_double(value)))
        return false;
    *out = json_object_get_int64(value);
    return true;
}

// An integer member as 64 bits; 0 when absent, false when it is a number that is not finite.
bool IntegerMember(json_object* object, const char* key, int64_t* out) {
    json_object* value = Member(object, key);
    *out = 0;
    return value == nullptr || IntegerValue(value, out);
}

// The match is exact, including case. A parameter of an unknown type is kept, but its blocks hold
// no values.
int32_t ParamType(const std::string& word) {
    if (word == "float") return EFFECT_PARAM_FLOAT;
    if (word == "int") return EFFECT_PARAM_INT;
    if (word == "bool") return EFFECT_PARAM_BOOL;
    if (word == "sampler") return EFFECT_PARAM_SAMPLER;
    return EFFECT_PARAM_NONE;
}

// Stores value i of the block from one JSON value.
void StoreValue(EffectValues* block, int32_t type, size_t i, json_object* value) {
    switch (type) {
    case EFFECT_PARAM_FLOAT:
        block->floats[i] = Math_DoubleToFloat(json_object_get_double(value));
        break;
    case EFFECT_PARAM_INT: {
        int64_t integer = 0; // a number that is not finite leaves the block's zero
        if (IntegerValue(value, &integer)) block->ints[i] = static_cast<int32_t>(integer);
        break;
    }
    case EFFECT_PARAM_BOOL:
        block->bools[i] = json_object_get_boolean(value) ? 1 : 0;
        break;
    case EFFECT_PARAM_SAMPLER: {
        const char* text = value != nullptr ? json_object_get_string(value) : nullptr;
        block->texts[i] = text != nullptr ? text : "";
        break;
    }
    default:
        break;
    }
}

// A zero-filled block of count values taking the array's values (or the single value) in order.
void FillBlock(EffectValues* block, int32_t type, size_t count, json_object* source) {
    // Set before the type is looked at, so a block of unknown type counts as present while empty;
    // ApplyDefaults then stores undefined for that parameter.
    block->present = true;
    switch (type) {
    case EFFECT_PARAM_FLOAT: block->floats.assign(count, 0.0f); break;
    case EFFECT_PARAM_INT: block->ints.assign(count, 0); break;
    case EFFECT_PARAM_BOOL: block->bools.assign(count, 0); break;
    case EFFECT_PARAM_SAMPLER: block->texts.assign(count, std::string()); break;
    default: return;
    }
    if (IsArray(source)) {
        // Values past count are dropped and missing ones stay zero: with a count of 3, the array
        // [1, 2] gives 1, 2, 0.
        const size_t given = json_object_array_length(source);
        for (size_t i = 0; i < given && i < count; ++i)
            StoreValue(block, type, i, json_object_array_get_idx(source, i));
    } else if (count > 0) {
        // With a count of 0 the vectors are empty, so there is no index 0 to write.
        StoreValue(block, type, 0, source);
    }
}

// "min" or "max": an array, or with one element and no array size a single value.
void ReadRange(EffectValues* block, const EffectParam& param, json_object* object, const char* key,
               bool single) {
    json_object* value = Member(object, key);
    if (value == nullptr) return;
    // A lone value is ignored for a parameter that is not single, which leaves the block not
    // present.
    if (IsArray(value) || single) FillBlock(block, param.type, static_cast<size_t>(param.ValueCount()), value);
}

bool ParseParam(EffectParam* param, json_object* object) {
    param->name = TextMember(object, "name");
    param->displayName = TextMember(object, "displayname");
    param->type = ParamType(TextMember(object, "type"));
    int64_t elements = 0;
    int64_t arraySize = 0;
    if (!IntegerMember(object, "elements", &elements) || !IntegerMember(object, "arraysize", &arraySize))
        return false;
    // Both factors are bounded before they are multiplied, so the product is at most 65536 x 65536
    // and fits 64 bits. For example, 4 elements with an array size of 20000 make 80000 values and
    // are refused.
    if (elements < 0 || arraySize < 0 || elements > kEffectMaxBlockValues || arraySize > kEffectMaxBlockValues ||
        elements * (arraySize > 1 ? arraySize : 1) > kEffectMaxBlockValues)
        return false;
    param->elements = static_cast<int32_t>(elements);
    param->arraySize = static_cast<int32_t>(arraySize);
    // Writing "arraysize" at all, even as 1, makes the parameter not single, and a lone "default",
    // "min" or "max" is then not read.
    const bool single = param->elements == 1 && Member(object, "arraysize") == nullptr;
    const size_t count = static_cast<size_t>(param->ValueCount());

    json_object* defaults = Member(object, "defaults");
    json_object* fallback = Member(object, "default");
    // An array wins under either key, with "defaults" first. Failing that, a single parameter
    // reads only "default" and others only "defaults", whose lone value fills index 0: 2 with
    // three elements gives 2, 0, 0.
    if (IsArray(defaults)) {
        FillBlock(&param->defaults, param->type, count, defaults);
    } else if (IsArray(fallback)) {
        FillBlock(&param->defaults, param->type, count, fallback);
    } else {
        json_object* value = single ? fallback : defaults;
        if (value != nullptr) FillBlock(&param->defaults, param->type, count, value);
    }
    ReadRange(&param->minimum, *param, object, "min", single);
    ReadRange(&param->maximum, *param, object, "max", single);

    if (param->type == EFFECT_PARAM_SAMPLER) {
        const std::string options = TextMember(object, "options");
        size_t start = 0;
        // The end of the text closes the last word, and start then passes the size and ends the
        // loop. For "repeat|filter" the words end at 6 and 13, and start finishes at 14. Unknown
        // words are ignored.
        while (start <= options.size()) {
            size_t end = options.find('|', start);
            if (end == std::string::npos) end = options.size();
            const std::string word = options.substr(start, end - start);
            if (word == "repeat") param->repeat = true;
            if (word == "filter") param->filter = true;
            start = end + 1;
        }
    }
    return true;
}

} // namespace

int64_t EffectParam::ValueCount() const {
    // Widened before multiplying, so two large 32-bit counts cannot overflow.
    return static_cast<int64_t>(elements) * (arraySize > 1 ? arraySize : 1);
}

const EffectParam* EffectInfo::FindParam(const char* paramName) const {
    if (paramName == nullptr) return nullptr;
    // Entries are not checked for duplicates when parsed; the first of two with the same name is
    // the one found.
    for (const EffectParam& param : params)
        if (param.name == paramName) return &param;
    return nullptr;
}

bool EffectInfo_Parse(EffectInfo* info, const char* text) {
    JsonHolder json;
    json_tokener_error error = json_tokener_success;
    json.root = json_tokener_parse_verbose(text != nullptr ? text : "", &error);
    // Nothing in info has been touched up to here, so a caller can still fall back to
    // EffectInfo_MakeDefault.
    if (error != json_tokener_success) return false;
    if (json.root == nullptr) return true; // the text "null"
    if (!json_object_is_type(json.root, json_type_object)) return true;

    json_object* root = json.root;
    // The caller sets the name beforehand, since both the shader name and the message for a
    // malformed parameter are built from it.
    if (Member(root, "name") != nullptr) info->name = TextMember(root, "name");
    info->displayName = TextMember(root, "displayname");
    const std::string type = TextMember(root, "type");
    info->type = type == "filter" ? EFFECT_KIND_FILTER : type == "effect" ? EFFECT_KIND_SCRIPT : EFFECT_KIND_NONE;
    // The name must be final by now: a filter called "blur" gets "blur_shader", a scripted effect
    // keeps its bare name. An unknown kind gets the suffix too.
    info->shader = info->type == EFFECT_KIND_SCRIPT ? info->name : info->name + "_shader";
    info->params.clear();
    json_object* params = Member(root, "parameters");
    if (!IsArray(params)) return true;
    const size_t count = json_object_array_length(params);
    for (size_t i = 0; i < count; ++i) {
        json_object* entry = json_object_array_get_idx(params, i);
        EffectParam param;
        if (entry == nullptr || !json_object_is_type(entry, json_type_object) || !ParseParam(&param, entry)) {
            DebugConsole().Output("Malformed parameter in filter/effect %s\n", info->name.c_str());
            // Only this entry is lost, so positions in params can differ from those in the JSON
            // array.
            continue;
        }
        info->params.push_back(std::move(param));
    }
    return true;
}

void EffectInfo_MakeDefault(EffectInfo* info, const char* name) {
    info->name = name;
    info->displayName = name;
    info->params.clear();
    // The lengths 7 and 8 cover the whole prefixes, underscore included: "effect_glow" is
    // scripted, while "effects" becomes a filter with the shader "effects_shader".
    const bool scripted =
        std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "_effect_", 8) == 0;
    info->type = scripted ? EFFECT_KIND_SCRIPT : EFFECT_KIND_FILTER;
    info->shader = scripted ? std::string(name) : std::string(name) + "_shader";
}
