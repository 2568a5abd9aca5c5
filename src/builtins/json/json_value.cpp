#include "builtins/json/json_value.h"

#include "base/containers/hash.h"
#include "base/memory/memory_manager.h"
#include "builtins/arrays/array_support.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "builtins/json/json_double.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "runtime/semantics/value_text.h"
#include "runtime/values/held_value.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/script_call.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr const char kNaN[] = "@@nan$$";
constexpr const char kInfinity[] = "@@infinity$$";
constexpr const char kNegativeInfinity[] = "@@-infinity$$";
constexpr const char kInt64Prefix[] = "@i64@";
constexpr const char kInt64Suffix[] = "$i64$";

// Scalars met again within one conversion share one json-c node, taken once more per use: repeated
// flags, numbers and texts (a decoded document's short texts share one string record) then cost one
// block to make and to free, not one per use. Each slot keeps a count of its node, so that a member
// replaced in its object during the conversion cannot leave the slot dangling; the counts are put when
// the conversion ends, or before its tree is handed to another thread.
class SharedScalars {
  public:
    SharedScalars() = default;
    ~SharedScalars() { Clear(); }
    SharedScalars(const SharedScalars&) = delete;
    SharedScalars& operator=(const SharedScalars&) = delete;

    // The node shared under key (of the kind tag), or a new one from make(argument).
    template <typename Make, typename Argument>
    json_object* Get(uint64_t key, uint32_t tag, Make make, Argument argument) {
        Slot& slot = m_slots[((key + tag) * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits)];
        if (slot.node != nullptr && slot.key == key && slot.tag == tag) return json_object_get(slot.node);
        json_object* node = make(argument);
        if (node == nullptr) return nullptr;
        json_object_put(slot.node);
        slot = {key, tag, json_object_get(node)};
        return node;
    }

    // Puts every slot's count and empties the slots: the nodes are then the tree's alone.
    void Clear() {
        for (Slot& slot : m_slots) {
            json_object_put(slot.node);
            slot = {};
        }
    }

  private:
    static constexpr int kSlotBits = 8;
    struct Slot {
        uint64_t key = 0;
        uint32_t tag = 0;
        json_object* node = nullptr;
    };
    Slot m_slots[size_t{1} << kSlotBits];
};

// A tree being built, put unless it is handed on: a script error raised by a getter or a toString
// leaves the conversion at any point.
struct JsonPut {
    void operator()(json_object* json) const { json_object_put(json); }
};
using JsonNode = std::unique_ptr<json_object, JsonPut>;

// One conversion: the containers, arrays and structs on the path being written, and counted copies
// of the values it reads from containers.
//
// A struct key's toString, a getter of a struct member and a struct's valueOf are script code that
// may destroy, grow or edit any container, array or struct while the conversion runs. So a map's pairs
// and a list's items are copied (under DsMutex, which is not held while script code runs) before any
// of them is converted, and nested containers are found again by id when they are reached. The copies
// live as long as the writer: they keep the texts that keys named in place point to, and the string
// records that shared nodes are keyed by, until the tree is printed.
class JsonWriter {
  public:
    // keysInPlace: string keys' texts are named in place, for a tree printed while the writer lives.
    explicit JsonWriter(bool keysInPlace = false) : m_keysInPlace(keysInPlace) {}

    json_object* Value(const RValue* value);
    // The map of id, or null when id names no map (or one on the path).
    json_object* Map(int32_t id);
    // Ends the sharing of scalar nodes: the trees built so far hold their nodes alone, and may be put on
    // another thread (json-c's counts are not atomic). The writer builds no more afterwards.
    void LetGoOfNodes() { m_shared.Clear(); }

  private:
    // Whether the thing may be entered: not on the path and not too deep. Enter pushes it.
    bool Enter(const void* thing) {
        if (m_path.size() >= kJsonMaxNesting ||
            std::find(m_path.begin(), m_path.end(), thing) != m_path.end())
            return false;
        m_path.push_back(thing);
        return true;
    }
    void Leave() { m_path.pop_back(); }

    json_object* Number(double number);
    json_object* Int64(int64_t number);
    json_object* String(const RValue* value);
    json_object* List(int32_t id);
    json_object* Array(const RefDynamicArrayOfRValue* array);
    json_object* Struct(QXObjectBase* object);
    // The JSON of one member of object: its value, or what its getter answers.
    json_object* Member(QXObjectBase* object, const RValue* slot);
    // A counted copy of value, held to the end of the conversion; a deque keeps the copies in place
    // while more are added.
    RValue* Hold(const RValue* value) {
        RValue& copy = m_held.emplace_back();
        copy.kind = RVK_UNDEFINED;
        RValue_Copy(&copy, value);
        return &copy;
    }

    enum SharedKind : uint32_t { kSharedNumber = 1, kSharedString, kSharedBool };

    struct HeldValues : std::deque<RValue> {
        ~HeldValues() {
            for (RValue& value : *this)
                RValue_FreeAndSetUndefined(&value);
        }
    };

    std::vector<const void*> m_path;
    HeldValues m_held;
    SharedScalars m_shared;
    bool m_keysInPlace;
};

json_object* JsonWriter::Number(double number) {
    if (std::isnan(number)) return json_object_new_string(kNaN);
    if (std::isinf(number)) return json_object_new_string(number > 0 ? kInfinity : kNegativeInfinity);
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    return m_shared.Get(bits, kSharedNumber, Json_NewDouble, number);
}

json_object* JsonWriter::String(const RValue* value) {
    // Keyed by the string record: texts that share a record share a node. The record is held while its
    // node is shared, so that a new record cannot take its address during the conversion.
    const RefCountedString* record = value->str;
    bool made = false;
    json_object* node = m_shared.Get(reinterpret_cast<uintptr_t>(record), kSharedString,
                                     [&made](const char* text) {
                                         made = true;
                                         return json_object_new_string(text);
                                     },
                                     RValue_StringOrEmpty(value));
    // The caller's count of the node is put if holding the record raises (its memory refused).
    JsonNode owned(node);
    if (made && record != nullptr) Hold(value);
    return owned.release();
}

json_object* JsonWriter::Int64(int64_t number) {
    if (number >= -2147483647 && number <= 2147483646)
        return json_object_new_int(static_cast<int32_t>(number));
    const auto asDouble = static_cast<double>(number);
    if (asDouble >= -9223372036854775808.0 && asDouble < 9223372036854775808.0 &&
        static_cast<int64_t>(asDouble) == number)
        return Json_NewDouble(asDouble);
    char text[48];
    std::snprintf(text, sizeof text, "%s%" PRIx64 "%s", kInt64Prefix, static_cast<uint64_t>(number),
                  kInt64Suffix);
    return json_object_new_string(text);
}

json_object* JsonWriter::Map(int32_t id) {
    std::vector<const RValue*> pairs; // key, value, key, value, ...
    const void* identity = nullptr;
    {
        DsMutexLock lock;
        const CDS_Map* map = DS_MapTable.Get(id);
        if (map == nullptr || !Enter(map)) return nullptr;
        identity = map;
        for (const CDS_Map::Table::Node* node = map->table->First(); node != nullptr;
             node = map->table->Next(node)) {
            pairs.push_back(Hold(&node->data.key));
            pairs.push_back(Hold(&node->data.value));
        }
    }
    JsonNode object(json_object_new_object());
    // String keys are distinct, so until another key's text form is met none needs looking up. Putting
    // the tree never reads a key named in place.
    const unsigned inPlace = m_keysInPlace ? JSON_C_OBJECT_ADD_CONSTANT_KEY : 0;
    unsigned newKey = JSON_C_OBJECT_ADD_KEY_IS_NEW;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const RValue* key = pairs[i];
        JsonNode member(Value(pairs[i + 1]));
        if (RValue_GetKind(key) == RVK_STRING && key->str != nullptr && key->str->text != nullptr) {
            json_object_object_add_ex(object.get(), key->str->text, member.release(), newKey | inPlace);
            continue;
        }
        newKey = 0;
        // Another key is named by its text form, printed as a value nested in the map is.
        size_t cursor = 0, capacity = 0;
        char* name = nullptr;
        struct FreeName {
            char** name;
            ~FreeName() { MemoryManager_Free(*name); }
        } freeName{&name};
        {
            TextFormScope nested(identity);
            RValue_ToString(&cursor, &name, &capacity, key);
        }
        // A name whose memory was refused (muted) would name the member "": the tree is refused whole, as
        // a container's refused growth refuses it.
        if (name == nullptr && capacity != 0) throw std::bad_alloc();
        json_object_object_add(object.get(), name != nullptr ? name : "", member.release());
    }
    Leave();
    return object.release();
}

json_object* JsonWriter::List(int32_t id) {
    std::vector<const RValue*> items;
    {
        DsMutexLock lock;
        const CDS_List* list = DS_ListTable.Get(id);
        if (list == nullptr || !Enter(list)) return nullptr;
        for (int32_t i = 0; i < list->count; ++i)
            items.push_back(Hold(&list->items[i]));
    }
    JsonNode array(json_object_new_array_ext(std::max(static_cast<int32_t>(items.size()), 1)));
    for (const RValue* item : items)
        json_object_array_add(array.get(), Value(item));
    Leave();
    return array.release();
}

json_object* JsonWriter::Array(const RefDynamicArrayOfRValue* source) {
    // The array object lives to the end of the frame; the length and the elements are read again for
    // each element, as a getter of an earlier one may have resized it.
    JsonNode array(json_object_new_array_ext(std::max(source->length, 1)));
    for (int32_t i = 0; i < source->length; ++i)
        json_object_array_add(array.get(), Value(&source->items[i]));
    return array.release();
}

json_object* JsonWriter::Member(QXObjectBase* object, const RValue* slot) {
    // An accessor is read through its getter, with the struct as self.
    QXObjectBase* accessor = PropertyAccessor_Of(slot);
    if (accessor == nullptr && JS_AccessorPairOf(slot) == nullptr) {
        const RValue value = *slot;
        return Value(&value);
    }
    arrays::HeldValue got;
    if (accessor != nullptr)
        PropertyAccessor_Get(accessor, object, &got.value, 0, nullptr);
    else
        JS_CallGetter(object, &got.value, slot);
    return Value(&got.value);
}

json_object* JsonWriter::Struct(QXObjectBase* object) {
    JsonNode members(json_object_new_object());
    // Own variables first; a prototype's variable of a name already written is shadowed. Getters may
    // add or remove members: each holder's names are taken first and every slot is found again.
    for (QXObjectBase* holder = object; holder != nullptr; holder = holder->prototype) {
        if (holder->slotMap == nullptr) continue;
        std::vector<int32_t> ids;
        holder->slotMap->ForEach([&ids](ObjectSlotMap::Element& entry) { ids.push_back(entry.key); });
        for (const int32_t id : ids) {
            const RValue* slot = holder->FindSlot(id);
            const char* name = Code_Variable_GetName(id);
            if (slot == nullptr || name == nullptr || RValue_GetKind(slot) == RVK_UNSET) continue;
            if (RValue_GetKind(slot) == RVK_OBJECT && slot->obj != nullptr &&
                slot->obj->objectKind == OBJECT_KIND_METHOD)
                continue;
            if (json_object_object_get_ex(members.get(), name, nullptr)) continue;
            json_object_object_add(members.get(), name, Member(object, slot));
        }
    }
    return members.release();
}

json_object* JsonWriter::Value(const RValue* value) {
    int32_t id = -1;
    if ((value->kind & DS_MARKS) != 0 && DS_NestedId(value, &id))
        return (value->kind & DS_MARK_MAP) != 0 ? Map(id) : List(id);
    switch (RValue_GetKind(value)) {
    case RVK_NUMBER:
        return Number(value->val);
    case RVK_STRING:
        return String(value);
    case RVK_ARRAY: {
        if (value->arr == nullptr || !Enter(value->arr)) return nullptr;
        json_object* json = Array(value->arr);
        Leave();
        return json;
    }
    case RVK_PTR: {
        if (value->ptr == nullptr) return nullptr;
        char text[32];
        std::snprintf(text, sizeof text, "%p", value->ptr);
        return json_object_new_string(text);
    }
    case RVK_OBJECT: {
        if (value->obj == nullptr || !Enter(value->obj)) return nullptr;
        json_object* json = Struct(value->obj);
        Leave();
        return json;
    }
    case RVK_INT32:
    case RVK_REF:
        return json_object_new_int(value->v32);
    case RVK_INT64:
        return Int64(value->v64);
    case RVK_BOOL: {
        const bool truth = value->val != 0 || std::isnan(value->val);
        return m_shared.Get(truth, kSharedBool, json_object_new_boolean, truth);
    }
    default:
        return nullptr;
    }
}

// The 64 bits of an int64 token's digits, read as a "%llx" scan reads them (blanks, a sign and a "0x"
// may come first; the digits end at the first other character), except that digits past 64 bits fail
// the read, where the scan would be undefined.
bool ReadTokenBits(const char* digits, const char* end, uint64_t* bits) {
    while (digits < end && std::isspace(static_cast<unsigned char>(*digits)))
        ++digits;
    const bool negative = digits < end && *digits == '-';
    if (digits < end && (*digits == '-' || *digits == '+')) ++digits;
    if (end - digits > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(digits[2])))
        digits += 2;
    uint64_t value = 0;
    const auto [stop, error] = std::from_chars(digits, end, value, 16);
    if (error != std::errc() || stop == digits) return false;
    *bits = negative ? 0 - value : value;
    return true;
}

// The value a string token stands for, or the string.
void StringToValue(const char* text, RValue* out) {
    const size_t length = std::strlen(text);
    const size_t prefix = sizeof kInt64Prefix - 1;
    const size_t suffix = sizeof kInt64Suffix - 1;
    uint64_t bits = 0;
    if (length > 10 && std::strncmp(text, kInt64Prefix, prefix) == 0 &&
        std::strcmp(text + length - suffix, kInt64Suffix) == 0 &&
        ReadTokenBits(text + prefix, text + length, &bits)) {
        out->v64 = static_cast<int64_t>(bits);
        out->flags = 0;
        out->kind = RVK_INT64;
    } else if (std::strcmp(text, kNaN) == 0) {
        RValue_SetReal(out, std::nan(""));
    } else if (std::strcmp(text, kInfinity) == 0) {
        RValue_SetReal(out, INFINITY);
    } else if (std::strcmp(text, kNegativeInfinity) == 0) {
        RValue_SetReal(out, -INFINITY);
    } else {
        RValue_SetString(out, text);
    }
}

void SetNullPointer(RValue* out) {
    out->ptr = nullptr;
    out->flags = 0;
    out->kind = RVK_PTR;
}

} // namespace

json_object* Json_FromValue(const RValue* value) {
    JsonWriter writer;
    return writer.Value(value);
}

bool Json_WithMapTree(int32_t id, const std::function<void(json_object* tree)>& use) {
    JsonWriter writer(true);
    json_object* tree = writer.Map(id);
    if (tree == nullptr) return false;
    writer.LetGoOfNodes();
    use(tree);
    return true;
}

void Json_ScalarToValue(json_object* json, RValue* out) {
    RValue_FreeAndSetUndefined(out);
    switch (json_object_get_type(json)) {
    case json_type_boolean:
        RValue_SetReal(out, json_object_get_boolean(json) ? 1 : 0);
        return;
    case json_type_double:
        RValue_SetReal(out, json_object_get_double(json));
        return;
    case json_type_int:
        RValue_SetReal(out, json_object_get_int(json));
        return;
    case json_type_string:
        StringToValue(json_object_get_string(json), out);
        return;
    default:
        SetNullPointer(out);
        return;
    }
}

void Json_ToValue(RValue* out, json_object* json) {
    switch (json_object_get_type(json)) {
    case json_type_object: {
        RValue_FreeAndSetUndefined(out);
        JS_NewObject(out);
        QXObjectBase* object = out->obj;
        object->className = "___struct___";
        json_object_object_foreach(json, name, member) {
            // Held while it is made and stored: a refusal raised on the way releases it.
            HeldValue value;
            Json_ToValue(&value.value, member);
            object->AddRValue(name, &value.value, PROPERTY_ALL);
        }
        return;
    }
    case json_type_array: {
        RValue_FreeAndSetUndefined(out);
        const auto length = static_cast<int32_t>(json_object_array_length(json));
        if (length == 0) {
            out->arr = RefArray_New();
            out->kind = RVK_ARRAY;
            return;
        }
        // From the last element down, so the array is sized once: a refused growth leaves it empty.
        bool written = true;
        for (int32_t i = length - 1; written && i >= 0; --i) {
            HeldValue element;
            Json_ToValue(&element.value, json_object_array_get_idx(json, static_cast<size_t>(i)));
            // hazards: no-script: the array is new: neither it nor its items hold an accessor.
            written = RValue_ArraySetValue(out, &element.value, nullptr, i);
        }
        return;
    }
    default:
        Json_ScalarToValue(json, out);
        return;
    }
}
