/*
 * Finds instances by id through chains of entries hung from a fixed bucket table, with a second
 * chain of spare entries that lets an add go without allocating. An add overwrites the entry of a
 * known id or puts an entry at the head of its bucket's chain; a removal unlinks the entry, then
 * keeps it as a spare or deletes it. The map owns its entries but deletes no instance. The chain
 * check compares both kinds of chain with their counters.
 */
#include "instance/instances/instance_id_map.h"

#include "base/integrity/integrity_check.h"
#include "instance/instances/instance.h"

namespace {

// Must stay a power of two: the bucket is picked by masking with this count minus one.
constexpr int32_t kBucketCount = 512;

struct Entry {
    Entry* next;
    Entry* previous;
    // Kept apart from the instance's own id, so that Unlink finds the bucket the entry was filed
    // in without reading the instance.
    int32_t key;
    CInstance* value;
};

Entry* g_Buckets[kBucketCount];
int32_t g_Count = 0;
// Entries made ahead (InstanceMap_Reserve), chained through next; adds of new ids take them first. An
// entry removed while the chain is short of the last count reserved goes back on it.
Entry* g_Spare = nullptr;
int32_t g_SpareCount = 0;
int32_t g_SpareWanted = 0;

// Gives the head slot itself, so callers can replace it. Id 100001 selects bucket 161, as does
// 100513; the unsigned cast sends -1 to 511.
Entry*& BucketOf(int32_t id) {
    return g_Buckets[static_cast<uint32_t>(id) & (kBucketCount - 1)];
}

Entry* FindEntry(int32_t id) {
    for (Entry* entry = BucketOf(id); entry; entry = entry->next)
        if (entry->key == id) return entry;
    return nullptr;
}

void Unlink(Entry* entry) {
    (entry->previous ? entry->previous->next : BucketOf(entry->key)) = entry->next;
    // Both neighbours are joined before next is reused for the spare chain below.
    if (entry->next) entry->next->previous = entry->previous;
    --g_Count;
    if (g_SpareCount < g_SpareWanted) {
        entry->next = g_Spare;
        g_Spare = entry;
        ++g_SpareCount;
        return;
    }
    delete entry;
}

} // namespace

void InstanceMap_Add(CInstance* instance) {
    // A known id keeps its entry: neither the count nor the spares change.
    if (Entry* existing = FindEntry(instance->id)) {
        existing->value = instance;
        return;
    }
    Entry*& head = BucketOf(instance->id);
    Entry* entry = g_Spare;
    if (entry) {
        g_Spare = entry->next;
        --g_SpareCount;
        *entry = Entry{head, nullptr, instance->id, instance};
    } else {
        // Allocated before any link or count changes, so a refusal leaves the map as it was.
        entry = new Entry{head, nullptr, instance->id, instance};
    }
    if (head) head->previous = entry;
    head = entry;
    ++g_Count;
}

void InstanceMap_Reserve(int32_t count) {
    // Made on a chain of their own first, so that a refusal keeps none of them.
    Entry* made = nullptr;
    int32_t madeCount = 0;
    try {
        // With 3 spares in hand and a count of 5, two are made; with 5 or more in hand, none.
        for (; g_SpareCount + madeCount < count; ++madeCount)
            made = new Entry{made, nullptr, 0, nullptr};
    } catch (...) {
        while (made) {
            Entry* next = made->next;
            delete made;
            made = next;
        }
        throw;
    }
    while (made) {
        Entry* next = made->next;
        made->next = g_Spare;
        g_Spare = made;
        ++g_SpareCount;
        made = next;
    }
    // Set only once the entries exist; a smaller count than before frees no spares already held.
    g_SpareWanted = count;
}

void InstanceMap_Remove(CInstance* instance) {
    Entry* entry = FindEntry(instance->id);
    if (entry && entry->value == instance) Unlink(entry);
}

CInstance* InstanceMap_Find(int32_t id) {
    Entry* entry = FindEntry(id);
    return entry ? entry->value : nullptr;
}

int32_t InstanceMap_Count() {
    return g_Count;
}

void InstanceIdMap_ForEach(const std::function<void(CInstance*)>& fn) {
    for (Entry* head : g_Buckets)
        for (Entry* entry = head; entry; entry = entry->next)
            fn(entry->value);
}

CInstance* InstanceMap_TakeAny() {
    for (Entry* head : g_Buckets) {
        if (!head) continue;
        CInstance* instance = head->value;
        // The instance is read first, since Unlink may delete the entry.
        Unlink(head);
        return instance;
    }
    return nullptr;
}

void InstanceIdMap_ForEachEntry(const std::function<void(int32_t key, const CInstance* value)>& fn) {
    for (Entry* head : g_Buckets)
        for (Entry* entry = head; entry; entry = entry->next)
            fn(entry->key, entry->value);
}

void InstanceIdMap_CheckChains(IntegrityReport& report) {
    int32_t entries = 0;
    for (int32_t bucket = 0; bucket < kBucketCount; ++bucket) {
        const Entry* previous = nullptr;
        for (const Entry* entry = g_Buckets[bucket]; entry; previous = entry, entry = entry->next) {
            ++entries;
            if ((static_cast<uint32_t>(entry->key) & (kBucketCount - 1)) != static_cast<uint32_t>(bucket))
                report.Broken(entry->key, "the id map files the id in bucket %d, which its id does not select",
                              bucket);
            if (entry->previous != previous)
                report.Broken(entry->key, "the id map's entry does not link back to the one before it");
            if (entry->value == nullptr) report.Broken(entry->key, "the id map files no instance under the id");
            // A chain that runs into itself would keep the walk going: the count bounds it.
            if (entries > g_Count + 1) break;
        }
    }
    if (entries != g_Count)
        report.Broken(-1, "the id map counts %d entries but its chains hold %d", g_Count, entries);
    // The walk stops one past the count, so a spare chain that runs in a circle ends as a
    // mismatch.
    int32_t spare = 0;
    for (const Entry* entry = g_Spare; entry && spare <= g_SpareCount; entry = entry->next)
        ++spare;
    if (spare != g_SpareCount)
        report.Broken(-1, "the id map counts %d spare entries but its spare chain holds %d", g_SpareCount, spare);
}
