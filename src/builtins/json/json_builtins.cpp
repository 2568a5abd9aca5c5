#include "builtins/json/json_builtins.h"

#include "base/memory/memory_manager.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/json/json_ds.h"
#include "builtins/json/json_release.h"
#include "builtins/json/json_value.h"
#include "platform/system/system_heap_warming.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_string.h"

#include <json-c/json.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// What reading a document of small records builds in fresh memory, about thirty times the text's
// bytes: json-c's tree (a block per value, a copy of each member name and a table of sixteen slots per
// object) and then the containers or script values.
constexpr size_t kBuiltBytesPerTextByte = 32;

struct JsonPut {
    void operator()(json_object* json) const { json_object_put(json); }
};
using JsonTree = std::unique_ptr<json_object, JsonPut>;

int PrintFlags(int32_t argc, const RValue* args) {
    return argc > 1 && Arg_GetBool(args, 1) ? JSON_C_TO_STRING_PRETTY : JSON_C_TO_STRING_PLAIN;
}

std::string Format(const char* format, const char* text) {
    const int length = std::snprintf(nullptr, 0, format, text);
    std::string out(static_cast<size_t>(length), '\0');
    std::snprintf(out.data(), out.size() + 1, format, text);
    return out;
}

// result := a string of the length bytes of printed JSON (which holds no NUL); a string without text
// for null.
void SetText(RValue* result, const char* printed, size_t length) {
    char* copy = printed != nullptr
                     ? static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false))
                     : nullptr;
    if (copy == nullptr) {
        RValue_SetString(result, printed);
        return;
    }
    std::memcpy(copy, printed, length + 1);
    RValue_SetStringTaking(result, copy, length);
}

// The text json_decode parses and its length: past a byte order mark, an object (blanks trimmed) as it
// stands; an array wrapped as the value of "default", anything else as its string, in *wrapped.
const char* DecodeText(const char* source, std::string* wrapped, size_t* length) {
    const char* text = std::strncmp(source, "\xEF\xBB\xBF", 3) == 0 ? source + 3 : source;
    const size_t size = std::strlen(text);
    const char* first = text;
    const char* last = text + size;
    while (first < last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(last[-1])))
        --last;
    const bool nonEmpty = last > first;
    if (nonEmpty && *first == '{' && last[-1] == '}') {
        *length = size;
        return text;
    }
    *wrapped = nonEmpty && *first == '[' && last[-1] == ']' ? Format("{ \"default\" : %s }", text)
                                                          : Format("{ \"default\" : \"%s\" }", text);
    *length = wrapped->size();
    return wrapped->c_str();
}

// The tree of the length bytes at text (a NUL after them), as json_tokener_parse reads a whole text;
// null when it does not parse. One tokener serves every call on the thread.
json_object* ParseText(const char* text, size_t length) {
    struct TokenerFree {
        void operator()(json_tokener* tokener) const { json_tokener_free(tokener); }
    };
    thread_local std::unique_ptr<json_tokener, TokenerFree> tokener(
        json_tokener_new_ex(JSON_TOKENER_DEFAULT_DEPTH));
    if (tokener == nullptr || length >= INT32_MAX) return json_tokener_parse(text);
    json_tokener_reset(tokener.get());
    // The NUL is read too, ending the text as it ends one json_tokener_parse reads.
    json_object* json = json_tokener_parse_ex(tokener.get(), text, static_cast<int>(length + 1));
    if (json_tokener_get_error(tokener.get()) == json_tokener_success) return json;
    json_object_put(json);
    return nullptr;
}

// json_encode(map [, pretty]): the map as JSON text; a string without text for an id that names no map.
void F_JsonEncode(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!Arg_CountAtLeast(argc, 1)) return;
    const int32_t id = Arg_GetInt32(args, 0);
    const int flags = PrintFlags(argc, args);
    std::optional<JsonBuildScope> building(std::in_place);
    const bool found = Json_WithMapTree(id, [&](json_object* json) {
        building.reset();
        // Nothing references the tree once the text is copied, or the copy's refused memory raised;
        // freeing it costs about as much as building it did.
        const std::unique_ptr<json_object, void (*)(json_object*)> owned(json, Json_ReleaseOffPath);
        size_t length = 0;
        const char* printed = json_object_to_json_string_length(json, flags, &length);
        SetText(result, printed, length);
    });
    if (!found) RValue_SetString(result, nullptr);
}

// json_decode(text): a new map of the JSON text, -1 when it does not parse. A number argument decodes
// as the map {"default": its text with two decimals}.
void F_JsonDecode(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    std::string number;
    const char* source = nullptr;
    if (RValue_GetKind(&args[0]) == RVK_STRING) {
        if (args[0].str == nullptr || args[0].str->text == nullptr) {
            RValue_FreeAndSetUndefined(result);
            RValue_SetReal(result, -1);
            return;
        }
        source = args[0].str->text;
    } else {
        char digits[400];
        std::snprintf(digits, sizeof digits, "%.2f", Arg_GetReal(args, 0));
        number = Format("{ \"default\" : \"%s\" }", digits);
        source = number.c_str();
    }
    std::string wrapped;
    size_t length = 0;
    const char* text = DecodeText(source, &wrapped, &length);
    // The tree and then the containers go into fresh memory, faulted in beside this thread.
    SystemHeapWarming warming(length * kBuiltBytesPerTextByte);
    JsonTree json;
    {
        JsonBuildScope building;
        json.reset(ParseText(text, length));
        if (json == nullptr) {
            const std::string fallback = Format("{ \"default\" : \"%s\" }", text);
            json.reset(ParseText(fallback.c_str(), fallback.size()));
        }
    }
    RValue_FreeAndSetUndefined(result);
    // Maps whose memory is refused raise: the tree is put on the way out.
    RValue_SetReal(result, json != nullptr ? DsMap_FromJson(json.get()) : -1);
    // Nothing references the tree now; freeing it costs about as much as building the maps did.
    Json_ReleaseOffPath(json.release());
}

// json_stringify(value [, pretty]): the value as JSON text.
void F_JsonStringify(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (argc < 1) {
        Code_RaiseErrorText("json_stringify expects a parameter");
        return;
    }
    const int flags = PrintFlags(argc, args);
    JsonTree json;
    {
        JsonBuildScope building;
        json.reset(Json_FromValue(&args[0]));
    }
    RValue_SetString(result, json_object_to_json_string_ext(json.get(), flags));
}

// json_parse(text): the script value of the JSON text.
void F_JsonParse(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (RValue_GetKind(&args[0]) != RVK_STRING) {
        Code_RaiseErrorText("json_parse : expects a string argument");
        return;
    }
    RValue_FreeAndSetUndefined(result);
    if (args[0].str == nullptr || args[0].str->text == nullptr) return;
    JsonTree json;
    // As json_decode; ended before the tree is put.
    SystemHeapWarming warming(RefCountedString_Length(args[0].str) * kBuiltBytesPerTextByte);
    {
        JsonBuildScope building;
        json.reset(json_tokener_parse(args[0].str->text));
    }
    if (json == nullptr) {
        Code_RaiseErrorText("JSON parse error");
        return;
    }
    Json_ToValue(result, json.get());
    // As json_decode's tree: nothing references it now.
    Json_ReleaseOffPath(json.release());
}

} // namespace

void Json_InitFunctions() {
    Function_Add("json_encode", F_JsonEncode, -1);
    Function_Add("json_decode", F_JsonDecode, 1);
    Function_Add("json_stringify", F_JsonStringify, -1);
    Function_Add("json_parse", F_JsonParse, 1);
}
