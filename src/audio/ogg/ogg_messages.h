// OggMessages: the text that code on an Ogg thread leaves for the main thread (the Ogg threads never
// print), with the record's "OggMutex", which also guards the record's state shared with the main
// thread. Lock order: "OggMutex" before the device layer's "ALC", never after it.
#pragma once

#include "base/threads/mutex.h"

#include <cstddef>

class OggMessages {
  public:
    static constexpr size_t kCapacity = 2048;

    // Formats at most 255 characters and appends them under the lock; what does not fit is cut.
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Under the lock: pending text is printed on the debug console after "Error (thread index %d): "
    // (or bare when index is negative) and emptied. True when text was printed.
    bool Flush(int index);

    void Lock() { m_mutex.Lock(); }
    void Unlock() { m_mutex.Unlock(); }
    Mutex& GetMutex() { return m_mutex; }

  private:
    Mutex m_mutex{"OggMutex"};
    char m_text[kCapacity] = {};
    size_t m_length = 0;
    bool m_pending = false;
};

// Holds a record's lock for a scope (nothing for a null record).
class OggLock {
  public:
    explicit OggLock(OggMessages* owner) : m_owner(owner) {
        if (m_owner != nullptr) m_owner->Lock();
    }
    ~OggLock() {
        if (m_owner != nullptr) m_owner->Unlock();
    }
    OggLock(const OggLock&) = delete;
    OggLock& operator=(const OggLock&) = delete;

  private:
    OggMessages* m_owner;
};
