/*
 * Keeps one process-wide certificate file path behind a mutex, and readers get a copy made under
 * the lock.
 */
#include "platform/net/tls_trust.h"

#include <mutex>

namespace {

std::mutex s_lock;
std::string s_caFile;

} // namespace

void PlatformTls_SetCaFile(const std::string& path) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_caFile = path;
}

std::string PlatformTls_CaFile() {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_caFile;
}
