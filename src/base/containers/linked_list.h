// SLinkedList: a doubly linked list {head, tail, count} of nodes {next, previous, value}, appended at
// the tail. Nodes come from the memory manager (through the replaced operator new).
#pragma once

#include <cstdint>

template <typename T> class SLinkedList {
  public:
    struct Node {
        Node* next;
        Node* previous;
        T value;
    };

    SLinkedList() = default;
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;
    ~SLinkedList() { Clear(); }

    void Append(T value) {
        Node* node = new Node{nullptr, tail, value};
        if (tail != nullptr)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
    }

    // Moves every node of other, in order, to the tail of this list and leaves other empty; allocates
    // nothing.
    void TakeAll(SLinkedList& other) {
        if (other.head == nullptr) return;
        other.head->previous = tail;
        (tail != nullptr ? tail->next : head) = other.head;
        tail = other.tail;
        count += other.count;
        other.head = other.tail = nullptr;
        other.count = 0;
    }

    // Removes the first node holding value; false when none does.
    bool Remove(T value) {
        for (Node* node = head; node != nullptr; node = node->next) {
            if (node->value != value) continue;
            (node->previous != nullptr ? node->previous->next : head) = node->next;
            (node->next != nullptr ? node->next->previous : tail) = node->previous;
            delete node;
            --count;
            return true;
        }
        return false;
    }

    void Clear() {
        while (head != nullptr) {
            Node* next = head->next;
            delete head;
            head = next;
        }
        tail = nullptr;
        count = 0;
    }

    Node* head = nullptr;
    Node* tail = nullptr;
    int32_t count = 0;
};
