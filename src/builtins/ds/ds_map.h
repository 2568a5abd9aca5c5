// CDS_Map: the map container behind ds_map ids, and the general key/value record of engine results
// (asynchronous events, JSON decoding and the like).
//
// A fixed-size chained hash table of key/value pairs (256 buckets unless sized otherwise; it never
// rehashes). Keys and values are values of any storable kind, held as counted copies (ds_value.h).
//
// Keys: the hash depends on the kind: a number hashes the 8 bytes of its double, a string its text,
// arrays, pointers, vectors, structs, methods and accessors their reference, undefined and unset 0,
// and int32, int64, bool, null, iterator and ref the double they convert to. A key matches when the
// hashes are equal and RValue_Compare with the ds precision answers 0. So 1 and "1" are two keys, as
// are 0 and -0; 7 as int32, int64 and number is one key, and bool true is the key 1; arrays and
// structs are keys by identity; all undefined keys are one key.
//
// Iteration order: buckets 0 to mask, each chain in insertion order.
//
// A map holding more pairs than buckets also keeps a lookup index by key hash (ds_map_index.h), so
// lookups in a large map do not walk its long chains; the chains and their order stay the same.
//
// Main thread, or under DsMutex; a map that no other thread can reach yet may be filled anywhere.
#pragma once

#include "base/containers/bucket_hash.h"
#include "builtins/ds/ds_map_index.h"
#include "builtins/ds/ds_nested.h"
#include "runtime/values/rvalue.h"

#include <cstdint>

class DS_GCProxy;

struct DsPair {
    RValue key;
    RValue value;
};

class CDS_Map : public DsNestable {
  public:
    // Each node holds its pair.
    using Table = CBucketHash<DsPair>;

    // An empty map of 256 buckets.
    CDS_Map();
    // An empty map of bucketCount buckets; a count below 1 gives 256, and one above 2^20 gives 2^20 (a
    // larger bucket array only costs memory: a map of more pairs than buckets keeps a lookup index).
    explicit CDS_Map(int32_t bucketCount);
    // Clear, then frees the table.
    ~CDS_Map();

    // False, changing nothing, when the key is present; else appends a pair of copies.
    [[nodiscard]] bool Add(const RValue* key, const RValue* value);
    // Add with the key as a new string and the value a new string of valueText, or number when
    // valueText is null. False, adding nothing, also when a text cannot be copied.
    [[nodiscard]] bool AddPair(const char* key, double number, const char* valueText);
    // Add and AddPair, telling a present key from a pair that memory refused.
    enum class Added { Yes, Present, NoMemory };
    Added Put(const RValue* key, const RValue* value);
    Added PutPair(const char* key, double number, const char* valueText);
    // Stores value under key. A key of kind vec3, vec4, vec44, accessor, null, iterator or above ref
    // raises "Illegal key type for ds_map" (and, when that returns, goes on). When the key is present
    // its stored key and value are replaced by copies and *previous (when given) receives the old
    // value; else a pair is appended and *previous receives the new value.
    void Set(const RValue* key, const RValue* value, RValue* previous = nullptr);
    // Replaces the value of a present key (true); else Add (false).
    bool Replace(const RValue* key, const RValue* value);
    // Removes the key's pair, releasing key and value; nothing for a missing key.
    void Delete(const RValue* key);
    DsPair* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    int32_t Count() const { return table->count; }
    bool Empty() const { return table->count == 0; }

    // Iteration: the first and last pairs, and the pair after or before the first pair whose key
    // compares equal to key (marks ignored, no hash); null past either end or when no key matches.
    DsPair* FirstEntry() const;
    DsPair* LastEntry() const;
    DsPair* NextEntry(const RValue* key) const;
    DsPair* PreviousEntry(const RValue* key) const;

    // Under DsMutex: destroys the nested containers of marked values that this map owns, releases
    // every key and value, frees the pairs (the buckets stay) and detaches the proxy.
    void Clear();
    // Makes this map a copy of source, pair by pair in source's order, marks included (but not the
    // ownership of the marked containers); this map's own marked containers are not destroyed. Whole
    // or not at all (a Refill): false, with the map as it was, when memory refused a pair. Copying a
    // map onto itself changes nothing.
    [[nodiscard]] bool Assign(const CDS_Map* source);

    // The text form (version 403): a new memory-manager text the caller frees; null when memory
    // refused it.
    [[nodiscard]] char* WriteString() const;
    // The map's content becomes that of a text of versions 401 to 403, or of the colon-separated legacy
    // form (a text whose second character is ':'); a repeated key keeps its first value; true. A missing
    // or shorter text, another version or a text refused by the reader empties the map (Clear): false.
    // Memory refused while the text is read or the map filled leaves the map as it was: false, with
    // *noMemory (when given) set.
    [[nodiscard]] bool ReadString(const char* text, bool* noMemory = nullptr);

    // The map's whole new content, made in its place while the old waits aside (ds_map_refill.h).
    class Refill;

    static uint32_t HashKey(const RValue* key);

    // The number of nodes the lookup index holds; -1 while the map keeps no index.
    int64_t IndexedCount() const { return index.Active() ? int64_t{index.Count()} : -1; }

    Table* table;
    DS_GCProxy* proxy = nullptr;
    // The old content that a Refill keeps aside while it fills the map, which the proxy marks too; null
    // at other times.
    const Table* setAside = nullptr;

  private:
    // Every node of the table once it has held more pairs than buckets (see NewNode), else empty.
    DsMapIndex<Table::Node> index;

    // A key's hash and, for a string key, its text and length.
    struct Probe {
        uint32_t hash;
        const char* text;
        size_t length;
    };
    [[gnu::always_inline]] static inline Probe ProbeOf(const RValue* key);
    [[gnu::always_inline]] static inline bool Matches(const Table::Node* node, const RValue* key,
                                                      const Probe& probe);
    // The node of the key with the probe's hash: through the index, or along the hash's chain.
    [[gnu::always_inline]] inline Table::Node* IndexFind(const RValue* key, const Probe& probe) const;
    [[gnu::always_inline]] inline Table::Node* ChainFind(const RValue* key, const Probe& probe) const;
    // Either of them, as the map has an index or not. The index's walk is out of line, given the probe
    // in registers, so that the chain walk of smaller maps keeps its own registers and its compact code.
    [[gnu::always_inline]] inline Table::Node* FindNode(const RValue* key, const Probe& probe) const;
    [[gnu::noinline]] Table::Node* FindIndexed(const RValue* key, uint32_t hash, const char* text,
                                               size_t length) const;
    // FindNode for a number key, out of line with its hash and both walks: the hash's eight table
    // lookups stay out of the other kinds' lookups.
    [[gnu::noinline]] Table::Node* FindNumber(const RValue* key) const;
    // Enters every node in the index.
    void BuildIndex();
    // A node for the key with an empty pair; a string key's text is copied after the node. It enters the
    // index, which is built once the table holds more pairs than buckets (and than a small table keeps).
    Table::Node* NewNode(const Probe& probe);
    // The proxy, made when key or value (either may be null) is collectable and the map has none; before
    // anything is stored, so that its refusal (std::bad_alloc) leaves the map as it was.
    void ProxyFor(const RValue* key, const RValue* value);
    // Appends a pair of copies at the tail of the key's bucket, with the proxy as the current owner
    // when either is collectable; false, storing nothing, when memory runs out.
    [[nodiscard]] bool Append(const Probe& probe, const RValue* key, const RValue* value);
    // Append with the key's probe.
    bool AppendCopy(const RValue* key, const RValue* value);
    // Releases every pair of content (one of this map's tables) and frees its nodes; with destroyMarked,
    // under DsMutex and with the map flagged as walked, a marked value's nested container goes first.
    void ReleaseContent(Table* content, bool destroyMarked);
    // slot := value, with the proxy as the current owner when the value is collectable.
    void Store(RValue* slot, const RValue* value);
};

// Builds a map of 256 buckets from count triples {const char* key, double number, const char* value
// text or null} (a text value when given, else the number; a repeated key keeps its first value),
// then stores it in a free map id within one holding of DsMutex. Any thread. Answers the id (-1 when
// the table cannot grow, or the map's or a pair's memory is refused muted: no map is kept then, nor when
// it raises).
[[nodiscard]] int32_t DsMap_CreateFromPairs(int32_t count, ...);

// Under DsMutex: adds key -> a bool holding flag (or a number) to the map of id (a present key is
// left unchanged) and answers true; false for a missing key text, an id that is not live, or a pair
// that memory refused.
bool DsMap_AddBoolAt(int32_t id, const char* key, uint8_t flag);
bool DsMap_AddDoubleAt(int32_t id, const char* key, double number);

// Destroys the map of id as ds_map_destroy does; nothing when it is not live.
void DsMap_DeleteIndex(int32_t id);
// The serial of the live map of id (unique for the life of the process), read under DsMutex; 0 when id
// names none.
uint64_t DsMap_SerialAt(int32_t id);
// DsMap_DeleteIndex when id still names the map of that serial: a map that engine code made for an
// event, and that the event's script may have destroyed and an id reused for a map of its own.
void DsMap_DeleteIfSerial(int32_t id, uint64_t serial);
