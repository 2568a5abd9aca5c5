/*
 * Creates the OS lock lazily behind an atomic pointer, so threads racing to the first use agree on
 * one lock.
 */
#include "base/threads/mutex.h"

#include "platform/system/platform_thread.h"

Mutex::Mutex(const char* name) {
    Init(name);
}

Mutex::~Mutex() {
    PlatformMutex_Destroy(m_section.exchange(nullptr));
}

void Mutex::Init(const char*) {
    Section();
}

PlatformMutex* Mutex::Section() {
    PlatformMutex* section = m_section.load(std::memory_order_acquire);
    if (section != nullptr) return section;
    PlatformMutex* made = PlatformMutex_Create();
    // On failure the exchange loads the winner's pointer into section, which is what gets
    // returned.
    if (m_section.compare_exchange_strong(section, made, std::memory_order_acq_rel)) return made;
    // Another thread made it first; its lock is the one everybody uses.
    PlatformMutex_Destroy(made);
    return section;
}

bool Mutex::Lock() {
    PlatformMutex_Lock(Section());
    return true;
}

void Mutex::Unlock() {
    // Unlock creates nothing, so a Lock must have come before it.
    PlatformMutex_Unlock(m_section.load(std::memory_order_acquire));
}
