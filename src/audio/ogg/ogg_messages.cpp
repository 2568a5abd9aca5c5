/*
 * Gathers messages in one fixed buffer until Flush prints and empties it. Add formats on the
 * caller's stack before it takes the lock; once the buffer is full, older text stays and new text
 * is cut.
 */
#include "audio/ogg/ogg_messages.h"

#include "base/console/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

void OggMessages::Add(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    OggLock lock(this);
    m_pending = true;
    // One byte stays reserved for the terminator.
    const size_t room = kCapacity - 1 - m_length;
    const size_t length = std::min(std::strlen(line), room);
    std::memcpy(m_text + m_length, line, length);
    m_length += length;
    m_text[m_length] = '\0';
}

bool OggMessages::Flush(int index) {
    OggLock lock(this);
    if (!m_pending) return false;
    if (index >= 0) DebugConsole().Output("Error (thread index %d): ", index);
    DebugConsole().Output("%s", m_text);
    m_pending = false;
    m_length = 0;
    m_text[0] = '\0';
    return true;
}
