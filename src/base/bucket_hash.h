// CBucketHash: a chained hash table with a bucket count fixed at construction. It never grows and
// never rehashes: a table holding many more entries than buckets simply has long chains.
//
// A bucket is {head, tail}; a node is {previous, next, hash, data}. New nodes are appended at the tail
// of bucket hash & mask, so a chain is in insertion order. Iteration walks the buckets from 0 to mask
// and each chain from head to tail. The table owns its nodes, never the data they point at. Buckets
// and nodes come from the memory manager. Not thread-safe: owners lock around it.
#pragma once

#include "base/memory_manager.h"

#include <cstdint>

template <typename T> class CBucketHash {
  public:
    struct Node {
        Node* previous;
        Node* next;
        uint32_t hash;
        T* data;
    };
    struct Bucket {
        Node* head;
        Node* tail;
    };

    // An empty table of bucketCount buckets (at least 1; mask bucketCount - 1, so a count that is not
    // a power of two leaves some buckets unused).
    explicit CBucketHash(int32_t bucketCount) : mask(bucketCount - 1) {
        buckets = static_cast<Bucket*>(
            MemoryManager_Alloc(sizeof(Bucket) * static_cast<size_t>(bucketCount), __FILE__, __LINE__, true));
    }
    // Frees the nodes (not their data) and the buckets.
    ~CBucketHash() {
        Clear([](T*) {});
        MemoryManager_Free(buckets);
    }
    CBucketHash(const CBucketHash&) = delete;
    CBucketHash& operator=(const CBucketHash&) = delete;

    Bucket& BucketOf(uint32_t hash) const { return buckets[hash & static_cast<uint32_t>(mask)]; }

    // Appends a node {hash, data} at the tail of its bucket.
    Node* Insert(uint32_t hash, T* data) {
        Bucket& bucket = BucketOf(hash);
        Node* node = new Node{bucket.tail, nullptr, hash, data};
        (bucket.tail != nullptr ? bucket.tail->next : bucket.head) = node;
        bucket.tail = node;
        ++count;
        return node;
    }

    // Unlinks the node from its chain and frees it (not its data).
    void Remove(Node* node) {
        Bucket& bucket = BucketOf(node->hash);
        (node->previous != nullptr ? node->previous->next : bucket.head) = node->next;
        (node->next != nullptr ? node->next->previous : bucket.tail) = node->previous;
        delete node;
        --count;
    }

    // Walks the buckets from the last down to 0 and each chain from head to tail, handing every node's
    // data to destroy and freeing the node. Every bucket is left empty.
    template <typename F> void Clear(F destroy) {
        for (int32_t index = mask; index >= 0; --index) {
            Bucket& bucket = buckets[index];
            for (Node* node = bucket.head; node != nullptr;) {
                Node* next = node->next;
                destroy(node->data);
                delete node;
                --count;
                node = next;
            }
            bucket.head = bucket.tail = nullptr;
        }
    }

    // The first node in iteration order, and the one after node; null past the last.
    Node* First() const { return FirstFrom(0); }
    Node* Next(const Node* node) const {
        return node->next != nullptr ? node->next : FirstFrom((node->hash & static_cast<uint32_t>(mask)) + 1);
    }

    Bucket* buckets = nullptr;
    int32_t mask;
    int32_t count = 0;

  private:
    Node* FirstFrom(uint32_t index) const {
        for (; index <= static_cast<uint32_t>(mask); ++index)
            if (buckets[index].head != nullptr) return buckets[index].head;
        return nullptr;
    }
};
