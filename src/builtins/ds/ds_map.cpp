#include "builtins/ds/ds_map.h"

#include "base/numbers/crc32.h"
#include "builtins/ds/ds_map_answer.h"
#include "builtins/ds/ds_map_refill.h"
#include "builtins/ds/ds_proxy.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "runtime/conversions/value_compare.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/gc/gc.h"
#include "runtime/values/code_error.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kDefaultBuckets = 256;
// The most buckets a map is given, whatever it asks: 2^20, a bucket array of 16 MiB. Beyond that a
// bucket array costs memory without making lookups faster, since a map holding more pairs than buckets
// keeps its lookup index (ds_map_index.h); and a script's count of up to 2^31 - 1 would ask a block of
// 32 GiB at the table's ninth pair, which no heap gives, so that every later store failed.
constexpr int32_t kMostBuckets = 1 << 20;

uint32_t HashBytes(const void* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return CRC32_Word(word);
}

// Whether the length bytes at a and b are equal (a short key is compared a word at a time, inline).
bool SameBytes(const char* a, const char* b, size_t length) {
    uint64_t x, y;
    for (; length >= 8; a += 8, b += 8, length -= 8) {
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; length > 0; ++a, ++b, --length)
        if (*a != *b) return false;
    return true;
}

const char* TextOf(const RValue* value) {
    const RefCountedString* record = value->str;
    return record != nullptr && record->text != nullptr ? record->text : "";
}

// Whether the node's key equals the given one: numbers and strings directly (a string key's text is
// kept in its node, so a lookup reads no other block of the map), every other pair through
// RValue_Compare (the ds precision, no report).
bool KeyEquals(const CDS_Map::Table::Node* node, const RValue* key) {
    const RValue* stored = &node->data.key;
    const uint32_t storedKind = RValue_GetKind(stored);
    const uint32_t keyKind = RValue_GetKind(key);
    if (storedKind == RVK_NUMBER && keyKind == RVK_NUMBER)
        return stored->val == key->val || std::fabs(stored->val - key->val) <= g_DSPrecision;
    if (storedKind == RVK_STRING && keyKind == RVK_STRING) {
        if (stored->str == key->str) return true;
        return std::strcmp(node->extraBytes > 0 ? node->Extra() : TextOf(stored), TextOf(key)) == 0;
    }
    return RValue_Compare(stored, key, g_DSPrecision, false) == 0;
}

// The given key against a stored key with its marks cut off, as the ordered steps compare them.
bool StepKeyEqual(const RValue* key, const RValue* stored) {
    RValue plain = *stored;
    plain.kind &= RVK_MASK;
    return RValue_Compare(key, &plain, g_DSPrecision, false) == 0;
}

bool IllegalKeyKind(uint32_t kind) {
    return kind == RVK_VEC3 || kind == RVK_VEC4 || kind == RVK_VEC44 || kind == RVK_ACCESSOR ||
           kind == RVK_NULL || kind == RVK_ITERATOR || kind > RVK_REF;
}

RValue Undefined() {
    RValue value{};
    value.kind = RVK_UNDEFINED;
    return value;
}

void ReleasePair(DsPair& pair) {
    DS_RemoveValue(&pair.key);
    DS_RemoveValue(&pair.value);
}

} // namespace

CDS_Map::CDS_Map() : CDS_Map(kDefaultBuckets) {}

CDS_Map::CDS_Map(int32_t bucketCount)
    : table(new Table(bucketCount >= 1 ? std::min(bucketCount, kMostBuckets) : kDefaultBuckets)) {}

CDS_Map::~CDS_Map() {
    Clear();
    delete table;
}

uint32_t CDS_Map::HashKey(const RValue* key) {
    switch (RValue_GetKind(key)) {
    case RVK_NUMBER:
        return HashBytes(&key->val);
    case RVK_STRING:
        return CRC32_String(RValue_StringOrEmpty(key));
    case RVK_ARRAY:
    case RVK_PTR:
    case RVK_VEC3:
    case RVK_OBJECT:
    case RVK_VEC4:
    case RVK_VEC44:
    case RVK_ACCESSOR:
        return HashBytes(&key->ptr);
    case RVK_UNDEFINED:
    case RVK_UNSET:
        return 0;
    default: {
        // hazards: no-script: the kinds left (numbers, bools, refs) convert without script code.
        const double number = RValue_ToReal(key);
        return HashBytes(&number);
    }
    }
}

CDS_Map::Probe CDS_Map::ProbeOf(const RValue* key) {
    const uint32_t kind = RValue_GetKind(key);
    if (kind == RVK_NUMBER) return {HashBytes(&key->val), nullptr, 0};
    if (kind != RVK_STRING) return {HashKey(key), nullptr, 0};
    // The same hash as HashKey, with the text's length kept for the comparisons; a string record keeps
    // the hash of its text for the next lookup with it.
    RefCountedString* record = key->str;
    if (record == nullptr || record->text == nullptr) return {CRC32_String(""), "", 0};
    const uint64_t cached = __atomic_load_n(&record->hashCache, __ATOMIC_RELAXED);
    if ((cached & RCS_HASH_KNOWN) != 0)
        return {static_cast<uint32_t>(cached), record->text, RefCountedString_Length(record)};
    size_t length = 0;
    const uint32_t hash = CRC32_StringLength(record->text, &length);
    // Keys are their C text: a record whose bytes run on past a zero keeps no hash, so that every
    // probe with it has the C text's length.
    if (length == RefCountedString_Length(record))
        __atomic_store_n(&record->hashCache, RCS_HASH_KNOWN | hash, __ATOMIC_RELAXED);
    return {hash, record->text, length};
}

bool CDS_Map::Matches(const Table::Node* node, const RValue* key, const Probe& probe) {
    // A number against a number key, and a string key's text against the copy in the node, directly.
    if (probe.text == nullptr && RValue_GetKind(&node->data.key) == RVK_NUMBER && RValue_GetKind(key) == RVK_NUMBER)
        return node->data.key.val == key->val || std::fabs(node->data.key.val - key->val) <= g_DSPrecision;
    if (probe.text != nullptr && node->extraBytes > 0 && RValue_GetKind(&node->data.key) == RVK_STRING)
        return node->extraBytes == probe.length + 1 && SameBytes(node->Extra(), probe.text, probe.length);
    return KeyEquals(node, key);
}

CDS_Map::Table::Node* CDS_Map::IndexFind(const RValue* key, const Probe& probe) const {
    return index.Find(probe.hash, [&](const Table::Node* node) { return Matches(node, key, probe); });
}

CDS_Map::Table::Node* CDS_Map::ChainFind(const RValue* key, const Probe& probe) const {
    for (Table::Node* node = table->Head(probe.hash); node != nullptr; node = node->next)
        if (node->hash == probe.hash && Matches(node, key, probe)) return node;
    return nullptr;
}

CDS_Map::Table::Node* CDS_Map::FindIndexed(const RValue* key, uint32_t hash, const char* text,
                                           size_t length) const {
    return IndexFind(key, Probe{hash, text, length});
}

CDS_Map::Table::Node* CDS_Map::FindNode(const RValue* key, const Probe& probe) const {
    return index.Active() ? FindIndexed(key, probe.hash, probe.text, probe.length) : ChainFind(key, probe);
}

CDS_Map::Table::Node* CDS_Map::FindNumber(const RValue* key) const {
    const Probe probe{HashBytes(&key->val), nullptr, 0};
    return index.Active() ? IndexFind(key, probe) : ChainFind(key, probe);
}

void CDS_Map::BuildIndex() {
    // In iteration order, so the nodes of one hash go in in their chain's order.
    for (Table::Node* node = table->First(); node != nullptr; node = table->Next(node))
        if (!index.Add(node)) return;
}

CDS_Map::Table::Node* CDS_Map::NewNode(const Probe& probe) {
    Table::Node* node;
    if (probe.text == nullptr || probe.length >= UINT32_MAX) {
        node = table->Insert(probe.hash, DsPair{Undefined(), Undefined()});
    } else {
        node = table->Insert(probe.hash, DsPair{Undefined(), Undefined()},
                             static_cast<uint32_t>(probe.length + 1));
        if (node != nullptr) std::memcpy(node->Extra(), probe.text, probe.length + 1);
    }
    if (node == nullptr) return nullptr;
    if (index.Active())
        (void)index.Add(node); // an index that cannot grow drops itself: finds then walk the chains
    else if (table->count > std::max(table->mask + 1, Table::kSmallCount))
        BuildIndex();
    return node;
}

DsPair* CDS_Map::Find(const RValue* key) const {
    Table::Node* node = RValue_GetKind(key) == RVK_NUMBER ? FindNumber(key) : FindNode(key, ProbeOf(key));
    return node != nullptr ? &node->data : nullptr;
}

void CDS_Map::ProxyFor(const RValue* key, const RValue* value) {
    const auto collectable = [](const RValue* stored) {
        return stored != nullptr && DS_IsCollectable(stored);
    };
    if (collectable(key) || collectable(value)) DS_EnsureProxy(&proxy, DS_KIND_MAP, this);
}

bool CDS_Map::Append(const Probe& probe, const RValue* key, const RValue* value) {
    ProxyFor(key, value);
    Table::Node* node = NewNode(probe);
    if (node == nullptr) return false;
    Store(&node->data.key, key);
    Store(&node->data.value, value);
    return true;
}

void CDS_Map::Store(RValue* slot, const RValue* value) {
    DS_StoreHeld(slot, value, {&proxy, DS_KIND_MAP, this});
}

bool CDS_Map::AppendCopy(const RValue* key, const RValue* value) {
    return Append(ProbeOf(key), key, value);
}

CDS_Map::Added CDS_Map::Put(const RValue* key, const RValue* value) {
    const Probe probe = ProbeOf(key);
    if (FindNode(key, probe) != nullptr) return Added::Present;
    return Append(probe, key, value) ? Added::Yes : Added::NoMemory;
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    return Put(key, value) == Added::Yes;
}

bool CDS_Map::AddPair(const char* key, double number, const char* valueText) {
    return PutPair(key, number, valueText) == Added::Yes;
}

CDS_Map::Added CDS_Map::PutPair(const char* key, double number, const char* valueText) {
    // Released also when a copy's refusal raises.
    struct Pair {
        RValue key = Undefined();
        RValue value = Undefined();
        ~Pair() {
            DS_RemoveValue(&key);
            DS_RemoveValue(&value);
        }
    } pair;
    RValue_SetString(&pair.key, key);
    if (valueText != nullptr)
        RValue_SetString(&pair.value, valueText);
    else
        RValue_SetReal(&pair.value, number);
    // A text whose copy memory refused would be stored as an empty one: nothing is added instead.
    const auto copied = [](const RValue& text) { return text.str != nullptr && text.str->text != nullptr; };
    if (!copied(pair.key) || (valueText != nullptr && !copied(pair.value))) return Added::NoMemory;
    return Put(&pair.key, &pair.value);
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* previous) {
    if (IllegalKeyKind(RValue_GetKind(key))) Code_RaiseErrorText("Illegal key type for ds_map");
    const Probe probe = ProbeOf(key);
    Table::Node* node = FindNode(key, probe);
    if (node == nullptr) {
        if (previous != nullptr) DS_StoreValue(previous, value);
        (void)Append(probe, key, value); // a pair memory refused is not stored: the map stays as it was
        return;
    }
    ProxyFor(key, value);
    if (previous != nullptr) DS_StoreValue(previous, &node->data.value);
    // An equal key of another kind, or of another text (through a hash collision), leaves the node's
    // copy of the text out of date: lookups then read the stored key itself.
    if (node->extraBytes > 0 &&
        (RValue_GetKind(key) != RVK_STRING || std::strcmp(node->Extra(), TextOf(key)) != 0))
        node->extraBytes = 0;
    Store(&node->data.key, key);
    Store(&node->data.value, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    const Probe probe = ProbeOf(key);
    Table::Node* node = FindNode(key, probe);
    if (node == nullptr) {
        (void)Append(probe, key, value); // a pair memory refused is not stored: the map stays as it was
        return false;
    }
    ProxyFor(nullptr, value);
    Store(&node->data.value, value);
    return true;
}

void CDS_Map::Delete(const RValue* key) {
    Table::Node* node = FindNode(key, ProbeOf(key));
    if (node == nullptr) return;
    ReleasePair(node->data);
    if (index.Active()) index.Remove(node);
    table->Remove(node);
}

DsPair* CDS_Map::FirstEntry() const {
    Table::Node* node = table->First();
    return node != nullptr ? &node->data : nullptr;
}

DsPair* CDS_Map::LastEntry() const {
    Table::Node* last = nullptr;
    for (Table::Node* node = table->First(); node != nullptr; node = table->Next(node))
        last = node;
    return last != nullptr ? &last->data : nullptr;
}

DsPair* CDS_Map::NextEntry(const RValue* key) const {
    for (Table::Node* node = table->First(); node != nullptr; node = table->Next(node)) {
        if (!StepKeyEqual(key, &node->data.key)) continue;
        Table::Node* next = table->Next(node);
        return next != nullptr ? &next->data : nullptr;
    }
    return nullptr;
}

DsPair* CDS_Map::PreviousEntry(const RValue* key) const {
    Table::Node* previous = nullptr;
    for (Table::Node* node = table->First(); node != nullptr; node = table->Next(node)) {
        if (StepKeyEqual(key, &node->data.key)) return previous != nullptr ? &previous->data : nullptr;
        previous = node;
    }
    return nullptr;
}

void CDS_Map::ReleaseContent(Table* content, bool destroyMarked) {
    if (!destroyMarked) {
        content->Clear(ReleasePair);
        return;
    }
    DsMutexLock lock;
    walking = true;
    // One pass, from the last bucket down: the order in which nested containers go is not observable.
    content->Clear([this](DsPair& pair) {
        if ((pair.value.kind & DS_MARKS) != 0) DS_DestroyMarked(&pair.value, this);
        ReleasePair(pair);
    });
    walking = false;
}

void CDS_Map::Clear() {
    DsMutexLock lock;
    index.Reset();
    ReleaseContent(table, true);
    DS_DetachProxy(&proxy);
}

bool CDS_Map::Assign(const CDS_Map* source) {
    if (source == this) return true;
    Refill refill(this);
    for (const Table::Node* node = source->table->First(); node != nullptr; node = source->table->Next(node))
        if (!refill.Append(&node->data.key, &node->data.value)) break;
    return refill.Install(Refill::Old::Released);
}

int32_t DsMap_CreateFromPairs(int32_t count, ...) {
    va_list triples;
    va_start(triples, count);
    int32_t id = -1;
    try {
        DsMapAnswer answer;
        for (int32_t i = 0; i < count; ++i) {
            const char* key = va_arg(triples, const char*);
            const double number = va_arg(triples, double);
            const char* text = va_arg(triples, const char*);
            answer.Add(key, number, text);
        }
        id = answer.Take();
    } catch (const std::bad_alloc&) {
        // The map or a node refused muted: the answer map went with what it held.
    } catch (...) {
        va_end(triples);
        throw;
    }
    va_end(triples);
    return id;
}

namespace {

bool AddAt(int32_t id, const char* key, const RValue& value) {
    if (key == nullptr) return false;
    DsMutexLock lock;
    CDS_Map* map = DS_MapTable.Get(id);
    if (map == nullptr) return false;
    RValue keyValue = Undefined();
    RValue_SetString(&keyValue, key);
    const bool stored = map->Put(&keyValue, &value) != CDS_Map::Added::NoMemory;
    DS_RemoveValue(&keyValue);
    return stored;
}

} // namespace

bool DsMap_AddBoolAt(int32_t id, const char* key, uint8_t flag) {
    RValue value{};
    value.val = flag;
    value.kind = RVK_BOOL;
    return AddAt(id, key, value);
}

bool DsMap_AddDoubleAt(int32_t id, const char* key, double number) {
    RValue value{};
    RValue_SetReal(&value, number);
    return AddAt(id, key, value);
}

void DsMap_DeleteIndex(int32_t id) {
    DS_DestroyMap(id);
}

uint64_t DsMap_SerialAt(int32_t id) {
    DsMutexLock lock;
    const CDS_Map* map = DS_MapTable.Get(id);
    return map != nullptr ? map->serial : 0;
}

void DsMap_DeleteIfSerial(int32_t id, uint64_t serial) {
    DsMutexLock lock;
    if (serial != 0 && DsMap_SerialAt(id) == serial) DS_DestroyMap(id);
}
