#include "builtins/json/json_ds.h"

#include "base/memory/memory_manager.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "builtins/json/json_value.h"
#include "runtime/values/ref_string.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Texts of at most this many bytes are shared within one document: a member name or short value met
// in every record then makes one string record, allocated (and hashed as a map key) once.
constexpr size_t kSharedLength = 24;
constexpr size_t kSharedSlots = 512;

RValue Id(int32_t id) {
    RValue value{};
    RValue_SetReal(&value, id);
    return value;
}

// Whether a string value holds its text: a muted refusal leaves it without a record or text.
bool HasText(const RValue* value) {
    return RValue_GetKind(value) != RVK_STRING || (value->str != nullptr && value->str->text != nullptr);
}

// One conversion of a json-c tree into containers, with the short texts it has made so far. A container
// is made whole or not at all: once a refusal of memory was muted, nothing more is built, and the new
// containers answer -1 with what was made for them destroyed (a raised refusal destroys it on its way).
class MapBuilder {
  public:
    MapBuilder() = default;
    ~MapBuilder() {
        for (RefCountedString* record : m_shared)
            RefCountedString_Release(record);
    }
    MapBuilder(const MapBuilder&) = delete;
    MapBuilder& operator=(const MapBuilder&) = delete;

    // A new container of the object's members or the array's elements in a free id; -1 when a refusal
    // of memory was muted (the container, and those made for its values, deleted). A raised refusal
    // raises with them deleted.
    int32_t NewMap(json_object* object) {
        auto map = std::make_unique<CDS_Map>();
        FillMap(object, map.get(), false);
        return Noted(m_refused ? -1 : DS_AddMap(map.release()));
    }
    int32_t NewList(json_object* array) {
        auto list = std::make_unique<CDS_List>();
        FillList(array, list.get());
        return Noted(m_refused ? -1 : DS_AddList(list.release()));
    }

    // Adds the object's members to map; only a map that may already hold keys needs them looked up
    // first.
    void FillMap(json_object* object, CDS_Map* map, bool mayHoldKeys) {
        if (!json_object_is_type(object, json_type_object)) return;
        for (lh_entry* entry = lh_table_head(json_object_get_object(object)); entry != nullptr && !m_refused;
             entry = lh_entry_next(entry)) {
            // The tree's blocks lie apart: the next member's name and value are fetched while this
            // member is stored.
            if (const lh_entry* next = lh_entry_next(entry)) {
                __builtin_prefetch(lh_entry_k(next));
                __builtin_prefetch(lh_entry_v(next));
            }
            const auto* name = static_cast<const char*>(lh_entry_k(entry));
            auto* member = static_cast<json_object*>(lh_entry_v(entry));
            RValue key{};
            RValue_SetUndefined(&key);
            Made madeKey{&key};
            madeKey.own = Text(&key, name, std::strlen(name));
            if (!m_refused && (!mayHoldKeys || !map->Exists(&key))) {
                RValue value{};
                RValue_SetUndefined(&value);
                Made madeValue{&value};
                madeValue.own = Member(member, &value, map);
                Store(&value, map, [&] {
                    const CDS_Map::Added added = map->Put(&key, &value);
                    return Taken(added == CDS_Map::Added::Yes, added != CDS_Map::Added::NoMemory);
                });
            }
        }
    }

    void FillList(json_object* array, CDS_List* list) {
        if (!json_object_is_type(array, json_type_array)) return;
        const size_t length = json_object_array_length(array);
        list->Reserve(
            static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(list->count) + length, INT32_MAX)));
        for (size_t i = 0; i < length && !m_refused; ++i) {
            json_object* element = json_object_array_get_idx(array, i);
            if (i + 1 < length) __builtin_prefetch(json_object_array_get_idx(array, i + 1));
            RValue item{};
            RValue_SetUndefined(&item);
            Made madeItem{&item};
            madeItem.own = element == nullptr || Member(element, &item, list);
            Store(&item, list, [&] {
                const int32_t count = list->count;
                list->Add(&item);
                return Taken(list->count > count, list->count > count);
            });
        }
    }

  private:
    // A key or value the builder makes, released at the end of its member when it is the builder's own:
    // owned from before it is made, so that a refusal raised while it is made releases what it holds.
    struct Made {
        RValue* value;
        bool own = true;
        ~Made() {
            if (own) DS_RemoveValue(value);
        }
    };

    // Answers whether the holder took a value; one it did not take for want of memory ends the building.
    bool Taken(bool taken, bool hadMemory) {
        if (!hadMemory) m_refused = true;
        return taken;
    }

    // A new container's id, which is -1 when there was no memory for it.
    int32_t Noted(int32_t id) {
        if (id < 0) m_refused = true;
        return id;
    }

    // Stores value in holder (store answers whether holder took it) while the building is whole. A
    // value it did not take, refused memory muted or raised, has the container made for it destroyed:
    // nothing else holds that.
    template <typename Stores> void Store(const RValue* value, const DsNestable* holder, Stores&& store) {
        bool stored = false;
        try {
            stored = !m_refused && store();
        } catch (...) {
            if ((value->kind & DS_MARKS) != 0) DS_DestroyMarked(value, holder);
            throw;
        }
        if (!stored && (value->kind & DS_MARKS) != 0) DS_DestroyMarked(value, holder);
    }

    // The value of a JSON member or element of holder: a nested object or array is built as a
    // container first and stands in as its id, marked, holder becoming its owner. False when out only
    // borrows a text the builder holds, so that it is not released. Without memory for it, out stays
    // undefined and the building ends.
    bool Member(json_object* json, RValue* out, const DsNestable* holder) {
        switch (json_object_get_type(json)) {
        case json_type_object:
        case json_type_array: {
            const bool isMap = json_object_is_type(json, json_type_object);
            const int32_t id = isMap ? NewMap(json) : NewList(json);
            if (id < 0) return true;
            *out = Id(id);
            DS_MarkNested(out, isMap ? DS_MARK_MAP : DS_MARK_LIST, holder);
            return true;
        }
        case json_type_string: {
            const char* text = json_object_get_string(json);
            // The string tokens all begin with '@'; a text is cut at a NUL it holds.
            if (text[0] != '@') {
                const auto length = static_cast<size_t>(json_object_get_string_len(json));
                const void* nul = std::memchr(text, '\0', length);
                return Text(out, text, nul != nullptr ? static_cast<const char*>(nul) - text : length);
            }
            Json_ScalarToValue(json, out);
            break;
        }
        default:
            Json_ScalarToValue(json, out);
            break;
        }
        if (!HasText(out)) m_refused = true;
        return true;
    }

    // out (undefined) := a string of the length bytes at text, which hold no NUL. A short text's
    // record is the builder's, which out borrows without a count of its own (false); any other is
    // out's own (true). A slot keeps the first text it took for the whole conversion: a member's key
    // may borrow it while its value is made.
    bool Text(RValue* out, const char* text, size_t length) {
        RefCountedString** slot = nullptr;
        if (length <= kSharedLength) {
            uint32_t hash = static_cast<uint32_t>(length) * 0x9E3779B1u;
            for (size_t i = 0; i < length; ++i)
                hash = (hash ^ static_cast<unsigned char>(text[i])) * 0x01000193u;
            slot = &m_shared[(hash ^ hash >> 16) & (kSharedSlots - 1)];
            if (RefCountedString* shared = *slot) {
                if (RefCountedString_Length(shared) == length && std::memcmp(shared->text, text, length) == 0) {
                    Borrow(out, shared);
                    return false;
                }
                slot = nullptr;
            }
        }
        auto* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
        if (copy == nullptr) {
            m_refused = true;
            return true;
        }
        std::memcpy(copy, text, length);
        copy[length] = '\0';
        RValue_SetStringTaking(out, copy, length);
        if (!HasText(out)) m_refused = true;
        if (slot == nullptr || !HasText(out)) return true;
        // The builder keeps out's count.
        *slot = out->str;
        return false;
    }

    static void Borrow(RValue* out, RefCountedString* record) {
        out->str = record;
        out->flags = 0;
        out->kind = RVK_STRING;
    }

    RefCountedString* m_shared[kSharedSlots] = {};
    bool m_refused = false; // a refusal of memory was muted
};

// The array a list is made of: value, or its member name when name is given (null when it has none).
json_object* ListSource(json_object* value, const char* name) {
    json_object* array = value;
    if (name != nullptr && !json_object_object_get_ex(value, name, &array)) return nullptr;
    return array;
}

} // namespace

int32_t DsMap_FromJson(json_object* object) {
    DsMutexLock lock;
    MapBuilder builder;
    return builder.NewMap(object);
}

void DsMap_FillFromJson(json_object* object, CDS_Map* map) {
    DsMutexLock lock;
    MapBuilder builder;
    builder.FillMap(object, map, true);
}

int32_t DsList_FromJson(json_object* value, const char* name) {
    DsMutexLock lock;
    MapBuilder builder;
    return builder.NewList(ListSource(value, name));
}

void DsList_FillFromJson(json_object* value, const char* name, CDS_List* list) {
    json_object* array = ListSource(value, name);
    if (array == nullptr) return;
    DsMutexLock lock;
    MapBuilder builder;
    builder.FillList(array, list);
}

bool DsMap_ToJsonText(int32_t id, char** text) {
    bool copied = true;
    Json_WithMapTree(id, [text, &copied](json_object* json) {
        // Put whatever happens: the copy below raises when its memory is refused.
        const std::unique_ptr<json_object, int (*)(json_object*)> owned(json, json_object_put);
        const char* printed = json_object_to_json_string(json);
        const size_t length = std::strlen(printed);
        auto* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
        copied = copy != nullptr;
        if (copy != nullptr) {
            std::memcpy(copy, printed, length + 1);
            MemoryManager_Free(*text);
            *text = copy;
        }
    });
    return copied;
}

int32_t DsMap_FromJsonText(const char* text, int32_t id, bool* refused) {
    // Put whatever happens: building the containers raises when their memory is refused.
    const std::unique_ptr<json_object, int (*)(json_object*)> json(json_tokener_parse(text != nullptr ? text : ""),
                                                                    json_object_put);
    if (json == nullptr || !json_object_is_type(json.get(), json_type_object)) return -1;
    DsMutexLock lock;
    if (id < 0) {
        // The map of an object is made unless memory is refused.
        const int32_t made = DsMap_FromJson(json.get());
        if (made < 0 && refused != nullptr) *refused = true;
        return made;
    }
    if (CDS_Map* map = DS_MapTable.Get(id)) DsMap_FillFromJson(json.get(), map);
    return -1;
}
