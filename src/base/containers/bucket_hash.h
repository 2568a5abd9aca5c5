// CBucketHash: a chained hash table with a bucket count fixed at construction. It never grows and
// never rehashes: a table holding many more entries than buckets simply has long chains.
//
// A bucket is {head, tail}; a node is {next, hash, data}, the data held in the node itself (a record,
// or a pointer to one that the owner keeps), optionally followed by extra bytes of the owner's, so a
// small record and a short key text share one cache line. New nodes are appended at the tail of
// bucket hash & mask, so a chain is in insertion order; removal finds a node's predecessor from the
// chain's head. Iteration walks the buckets from 0 to mask and each chain from head to tail.
//
// A small table (at most kSmallCount nodes) keeps no buckets: its nodes form one chain in iteration
// order (by bucket index, each bucket's nodes in insertion order), which a lookup walks whole. The
// bucket array is allocated when the table first grows past that, and kept until the table is
// destroyed; a bitmap of the buckets in use lets walks and clears skip the empty ones, so only used
// buckets are ever read. Both forms give the same iteration order and find the same node. Buckets and
// nodes come from the memory manager. Not thread-safe: owners lock around it.
#pragma once

#include "base/memory/memory_manager.h"
#include "base/memory/memory_manager_ptr.h"

#include <bit>
#include <cstdint>
#include <new>

template <typename T> class CBucketHash {
  public:
    struct Node {
        Node* next;
        uint32_t hash;
        uint32_t extraBytes; // the bytes after the node that Insert was asked for
        T data;

        char* Extra() { return reinterpret_cast<char*>(this + 1); }
        const char* Extra() const { return reinterpret_cast<const char*>(this + 1); }
    };
    struct Bucket {
        Node* head;
        Node* tail;
    };

    // An empty table of bucketCount buckets (at least 1; mask bucketCount - 1, so a count that is not
    // a power of two leaves some buckets unused).
    explicit CBucketHash(int32_t bucketCount) : mask(bucketCount - 1) {}
    ~CBucketHash() {
        Clear([](T&) {});
        MemoryManager_Free(m_buckets);
        MemoryManager_Free(m_used);
    }
    CBucketHash(const CBucketHash&) = delete;
    CBucketHash& operator=(const CBucketHash&) = delete;

    // A small table keeps at most this many nodes without buckets.
    static constexpr int32_t kSmallCount = 8;

    // The first node of a chain that holds every node of hash's bucket, in insertion order, or null:
    // the bucket's own chain, or the whole chain of a small table. Walkers compare each node's hash.
    Node* Head(uint32_t hash) const {
        if (m_buckets == nullptr) return m_small;
        const uint32_t index = hash & static_cast<uint32_t>(mask);
        return IsUsed(index) ? m_buckets[index].head : nullptr;
    }

    // Appends a node {hash, data} with extraBytes bytes after it (uninitialised) at the tail of its
    // bucket; null when memory runs out. The node is had before the table spreads into its buckets, so
    // a refusal (answered with null or raised) leaves the table as it was.
    [[nodiscard]] Node* Insert(uint32_t hash, const T& data, uint32_t extraBytes = 0) {
        MemoryManagerPtr<void> block(MemoryManager_Alloc(sizeof(Node) + extraBytes, __FILE__, __LINE__, false));
        if (block == nullptr) return nullptr;
        if (m_buckets == nullptr && count >= kSmallCount && !SpreadIntoBuckets()) return nullptr;
        Node* node = new (block.release()) Node{nullptr, hash, extraBytes, data};
        if (m_buckets == nullptr)
            InsertSmall(node);
        else
            Append(node);
        ++count;
        return node;
    }

    // Unlinks the node (which must be in the table) from its chain and frees it.
    void Remove(Node* node) {
        if (m_buckets == nullptr) {
            Node** link = &m_small;
            while (*link != node)
                link = &(*link)->next;
            *link = node->next;
        } else {
            const uint32_t index = node->hash & static_cast<uint32_t>(mask);
            Bucket& bucket = m_buckets[index];
            Node* previous = nullptr;
            for (Node* at = bucket.head; at != node; at = at->next)
                previous = at;
            (previous != nullptr ? previous->next : bucket.head) = node->next;
            if (bucket.tail == node) bucket.tail = previous;
            if (bucket.head == nullptr) m_used[index >> 6] &= ~(uint64_t{1} << (index & 63));
        }
        FreeNode(node);
        --count;
    }

    // Walks every node, handing its data to destroy (by reference) and freeing the node: the used
    // buckets from the last down to the first and each chain from head to tail (a small table its one
    // chain). Every bucket is left empty.
    template <typename F> void Clear(F destroy) {
        while (m_small != nullptr) {
            Node* node = m_small;
            m_small = node->next;
            destroy(node->data);
            FreeNode(node);
            --count;
        }
        if (m_used == nullptr) return;
        for (int64_t word = WordCount() - 1; word >= 0; --word) {
            while (m_used[word] != 0) {
                const int bit = 63 - std::countl_zero(m_used[word]);
                m_used[word] &= ~(uint64_t{1} << bit);
                for (Node* node = m_buckets[word * 64 + bit].head; node != nullptr;) {
                    Node* next = node->next;
                    destroy(node->data);
                    FreeNode(node);
                    --count;
                    node = next;
                }
            }
        }
    }

    // The first node in iteration order, and the one after node; null past the last.
    Node* First() const { return m_buckets == nullptr ? m_small : FirstFrom(0); }
    Node* Next(const Node* node) const {
        if (node->next != nullptr || m_buckets == nullptr) return node->next;
        return FirstFrom((node->hash & static_cast<uint32_t>(mask)) + uint64_t{1});
    }

    int32_t mask;
    int32_t count = 0;

  private:
    int64_t WordCount() const { return (static_cast<int64_t>(mask) + 64) / 64; }

    bool IsUsed(uint32_t index) const {
        return m_used != nullptr && (m_used[index >> 6] >> (index & 63)) & 1;
    }

    uint32_t BucketOf(const Node* node) const { return node->hash & static_cast<uint32_t>(mask); }

    // Links a node into the small chain after every node of a bucket index at or below its own.
    void InsertSmall(Node* node) {
        Node** link = &m_small;
        while (*link != nullptr && BucketOf(*link) <= BucketOf(node))
            link = &(*link)->next;
        node->next = *link;
        *link = node;
    }

    // Appends a node at the tail of its bucket.
    void Append(Node* node) {
        const uint32_t index = BucketOf(node);
        Bucket& bucket = m_buckets[index];
        if (!IsUsed(index)) {
            bucket.head = bucket.tail = nullptr;
            m_used[index >> 6] |= uint64_t{1} << (index & 63);
        }
        node->next = nullptr;
        (bucket.tail != nullptr ? bucket.tail->next : bucket.head) = node;
        bucket.tail = node;
    }

    // Gives the table its buckets and moves the small chain into them, in order; false (the table still
    // small) when memory runs out.
    [[nodiscard]] bool SpreadIntoBuckets() {
        if (!AllocateBuckets()) return false;
        for (Node* node = m_small; node != nullptr;) {
            Node* next = node->next;
            Append(node);
            node = next;
        }
        m_small = nullptr;
        return true;
    }

    // Both blocks or neither (a raised refusal of the second frees the first).
    [[nodiscard]] bool AllocateBuckets() {
        MemoryManagerPtr<uint64_t> used(static_cast<uint64_t*>(MemoryManager_Alloc(
            static_cast<size_t>(WordCount()) * sizeof(uint64_t), __FILE__, __LINE__, true)));
        if (used == nullptr) return false;
        // Only buckets whose bit is set are read, so the array needs no clearing.
        auto* buckets = static_cast<Bucket*>(
            MemoryManager_Alloc(sizeof(Bucket) * (static_cast<size_t>(mask) + 1), __FILE__, __LINE__, false));
        if (buckets == nullptr) return false;
        m_buckets = buckets;
        m_used = used.release();
        return true;
    }

    static void FreeNode(Node* node) {
        node->~Node();
        MemoryManager_Free(node);
    }

    Node* FirstFrom(uint64_t index) const {
        if (m_used == nullptr) return nullptr;
        for (int64_t word = static_cast<int64_t>(index >> 6); word < WordCount(); ++word) {
            uint64_t bits = m_used[word];
            if (word == static_cast<int64_t>(index >> 6)) bits &= ~uint64_t{0} << (index & 63);
            if (bits != 0) return m_buckets[word * 64 + std::countr_zero(bits)].head;
        }
        return nullptr;
    }

    Bucket* m_buckets = nullptr;
    uint64_t* m_used = nullptr; // one bit per bucket: its chain is not empty
    Node* m_small = nullptr;    // every node while the table has no buckets
};
