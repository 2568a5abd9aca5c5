// The allocation sites: the site of each request while the switch is on, the list of sites and the one
// refusal.
//
// Everything here lives in fixed static storage: the manager must not ask itself for memory while it
// serves a request. Only the thread that holds the switch reads or writes it. What a frame or a file is
// (plumbing or a site) is learnt once and kept in caches keyed by address, which every start empties
// (a library unloaded since may have left its addresses to another).
#include "base/memory/allocation_sites.h"

#include "base/memory/allocation_sites_take.h"
#include "platform/system/call_stack.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int32_t kMaxSites = 1 << 16;
constexpr uint32_t kSiteSlots = 1 << 17;
constexpr uint32_t kFrameSlots = 1 << 17;
constexpr uint32_t kFileSlots = 1 << 12;
constexpr int32_t kMaxHelpers = 16;
// A walk up the stack that meets no site in this many frames takes the first frame past the manager.
constexpr int kMostFrames = 64;

// This layer's own plumbing, as paths from the source root.
constexpr const char* kBaseHelpers[] = {"src/base/memory/", "src/base/containers/", "src/base/text/"};
constexpr const char* kManagerFiles = "src/base/memory/";

// A frame site has a return address and no line; a file site a path and a line (its address is that of
// a frame of the function holding it, for telling where it is).
struct Site {
    uintptr_t address;
    uint64_t pathHash;
    const char* file;
    int32_t line;
    uint64_t requests;
};

Site s_sites[kMaxSites];
int32_t s_siteCount = 0;
bool s_overflowed = false;
// Index + 1 of the site in each slot; 0: empty.
int32_t s_siteSlots[kSiteSlots];

enum FrameKind : uint8_t { kFrameUnknown, kFrameSite, kFramePlumbing, kFrameManager };
struct FrameClass {
    uintptr_t address;
    FrameKind kind;
};
FrameClass s_frames[kFrameSlots];

struct FileClass {
    const char* file;
    uint64_t pathHash;
    bool plumbing;
};
FileClass s_files[kFileSlots];

const char* s_helpers[kMaxHelpers];
int32_t s_helperCount = 0;

enum class Mode { Off, Listing, Refusing, Refused };
Mode s_mode = Mode::Off;
SiteRefusal s_answer = SiteRefusal::Raising;
bool s_targetIsFile = false;
uint64_t s_targetHash = 0;
int32_t s_targetLine = 0;
uintptr_t s_targetAddress = 0;
bool s_refused = false;
std::atomic<std::thread::id> s_owner{};

uint64_t Mix(uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    return value;
}

// A source path as it reads from the source root: "src/..." for the engine's files, headers reached
// through the build's per-layer include folders included; any other path as it is.
struct SourcePath {
    const char* prefix;
    const char* rest;
};

SourcePath PathFromRoot(const char* path) {
    static const char* const kThisFile = __FILE__;
    static const size_t kRootLength = [] {
        constexpr const char* kFromRoot = "src/base/memory/allocation_sites.cpp";
        const size_t length = std::strlen(kThisFile), tail = std::strlen(kFromRoot);
        return length >= tail && std::strcmp(kThisFile + length - tail, kFromRoot) == 0 ? length - tail : 0;
    }();
    if (kRootLength > 0 && std::strncmp(path, kThisFile, kRootLength) == 0) path += kRootLength;
    // <build>/layer_include/<layer>/<folder>/...: a link to src/<folder>/...
    if (const char* include = std::strstr(path, "layer_include/")) {
        if (const char* layerEnd = std::strchr(include + std::strlen("layer_include/"), '/'))
            return {"src/", layerEnd + 1};
    }
    return {"", path};
}

bool PathStartsWith(const SourcePath& path, const char* start) {
    const size_t prefixLength = std::strlen(path.prefix), startLength = std::strlen(start);
    if (startLength <= prefixLength) return std::strncmp(path.prefix, start, startLength) == 0;
    return std::strncmp(path.prefix, start, prefixLength) == 0 &&
           std::strncmp(path.rest, start + prefixLength, startLength - prefixLength) == 0;
}

uint64_t PathHash(const SourcePath& path) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char* part : {path.prefix, path.rest})
        for (const char* c = part; *c != '\0'; ++c)
            hash = (hash ^ static_cast<uint8_t>(*c)) * 0x100000001b3ULL;
    return hash;
}

// Code outside the source tree (system headers, libraries' own sources) and the helpers are plumbing.
bool IsPlumbingPath(const SourcePath& path) {
    const char first = path.prefix[0] != '\0' ? path.prefix[0] : path.rest[0];
    if (first == '/' || first == '.' || first == '\0') return true;
    for (const char* helper : kBaseHelpers)
        if (PathStartsWith(path, helper)) return true;
    for (int32_t i = 0; i < s_helperCount; ++i)
        if (PathStartsWith(path, s_helpers[i])) return true;
    return false;
}

const FileClass& ClassifyFile(const char* file) {
    static FileClass uncached;
    uint32_t slot = static_cast<uint32_t>(Mix(reinterpret_cast<uintptr_t>(file))) & (kFileSlots - 1);
    for (uint32_t probe = 0; probe < kFileSlots; ++probe, slot = (slot + 1) & (kFileSlots - 1)) {
        FileClass& entry = s_files[slot];
        if (entry.file == file) return entry;
        if (entry.file != nullptr) continue;
        const SourcePath path = PathFromRoot(file);
        entry = {file, PathHash(path), IsPlumbingPath(path)};
        return entry;
    }
    const SourcePath path = PathFromRoot(file);
    uncached = {file, PathHash(path), IsPlumbingPath(path)};
    return uncached;
}

FrameKind ComputeFrameKind(uintptr_t address) {
    char file[1024];
    int line = 0;
    if (!PlatformStack_Source(address, nullptr, 0, file, sizeof file, &line)) return kFramePlumbing;
    const SourcePath path = PathFromRoot(file);
    if (PathStartsWith(path, kManagerFiles)) return kFrameManager;
    return IsPlumbingPath(path) ? kFramePlumbing : kFrameSite;
}

FrameKind ClassifyFrame(uintptr_t address) {
    uint32_t slot = static_cast<uint32_t>(Mix(address)) & (kFrameSlots - 1);
    for (uint32_t probe = 0; probe < kFrameSlots; ++probe, slot = (slot + 1) & (kFrameSlots - 1)) {
        FrameClass& entry = s_frames[slot];
        if (entry.address == address) return entry.kind;
        if (entry.address != 0) continue;
        entry = {address, ComputeFrameKind(address)};
        return entry.kind;
    }
    return ComputeFrameKind(address);
}

struct SiteWalk {
    bool wantSite;        // the first frame that is no plumbing
    uintptr_t site;       // found, or 0
    uintptr_t pastManager; // the first frame outside the manager's own files
    int frames;
};

bool VisitFrame(void* user, uintptr_t address) {
    auto* walk = static_cast<SiteWalk*>(user);
    if (++walk->frames > kMostFrames) return false;
    const FrameKind kind = ClassifyFrame(address);
    if (kind != kFrameManager && walk->pastManager == 0) {
        walk->pastManager = address;
        if (!walk->wantSite) return false;
    }
    if (kind == kFrameSite) {
        walk->site = address;
        return false;
    }
    return true;
}

// The site of a request that names no file, or a plumbing one.
uintptr_t FrameSite() {
    SiteWalk walk{true, 0, 0, 0};
    PlatformStack_Walk(VisitFrame, &walk);
    return walk.site != 0 ? walk.site : walk.pastManager;
}

struct TargetWalk {
    uintptr_t frames[kMostFrames];
    int count;
    bool found;
};

bool RecordFrame(void* user, uintptr_t address) {
    auto* walk = static_cast<TargetWalk*>(user);
    walk->frames[walk->count++] = address;
    walk->found = address == s_targetAddress;
    return !walk->found && walk->count < kMostFrames;
}

// Whether the site of a request that names no file, or a plumbing one, is the refused frame. Only a
// stack that holds the frame needs its frames told apart, which is slow the first time.
bool IsTargetFrameSite() {
    TargetWalk walk{{}, 0, false};
    PlatformStack_Walk(RecordFrame, &walk);
    if (!walk.found) return false;
    SiteWalk site{true, 0, 0, 0};
    for (int i = 0; i < walk.count && VisitFrame(&site, walk.frames[i]); ++i) {
    }
    return (site.site != 0 ? site.site : site.pastManager) == s_targetAddress;
}

// The caller of the manager: a frame of the function that holds a file site.
uintptr_t CallerOfManager() {
    SiteWalk walk{false, 0, 0, 0};
    PlatformStack_Walk(VisitFrame, &walk);
    return walk.pastManager;
}

void CountSite(uintptr_t address, uint64_t pathHash, const char* file, int32_t line) {
    uint32_t slot = static_cast<uint32_t>(Mix(address ^ Mix(pathHash + static_cast<uint32_t>(line)))) &
                    (kSiteSlots - 1);
    for (uint32_t probe = 0; probe < kSiteSlots; ++probe, slot = (slot + 1) & (kSiteSlots - 1)) {
        const int32_t index = s_siteSlots[slot];
        if (index == 0) break;
        Site& site = s_sites[index - 1];
        const bool same = file != nullptr ? site.file != nullptr && site.pathHash == pathHash && site.line == line
                                          : site.file == nullptr && site.address == address;
        if (same) {
            ++site.requests;
            return;
        }
    }
    if (s_siteCount == kMaxSites || s_siteSlots[slot] != 0) {
        s_overflowed = true;
        return;
    }
    if (file != nullptr) address = CallerOfManager();
    s_sites[s_siteCount] = {address, pathHash, file, line, 1};
    s_siteSlots[slot] = ++s_siteCount;
}

SiteTake Refusal() {
    s_mode = Mode::Refused;
    s_refused = true;
    return s_answer == SiteRefusal::Muted ? SiteTake::RefuseMuted : SiteTake::RefuseRaising;
}

// Takes the switch for the calling thread, emptying the caches; false when another thread holds it.
bool Claim() {
    std::thread::id none{};
    const std::thread::id self = std::this_thread::get_id();
    if (!s_owner.compare_exchange_strong(none, self) && none != self) return false;
    std::memset(s_frames, 0, sizeof s_frames);
    std::memset(s_files, 0, sizeof s_files);
    s_refused = false;
    return true;
}

void WriteWhere(char* where, size_t size, uintptr_t address, const char* fileLine) {
    char function[768] = "", file[1024] = "";
    int line = 0;
    PlatformStack_Source(address, function, sizeof function, file, sizeof file, &line);
    if (fileLine != nullptr) {
        std::snprintf(where, size, "%s (%s)", function[0] != '\0' ? function : "?", fileLine);
        return;
    }
    if (file[0] == '\0') {
        std::snprintf(where, size, "%s", function[0] != '\0' ? function : "?");
        return;
    }
    const SourcePath path = PathFromRoot(file);
    std::snprintf(where, size, "%s (%s%s:%d)", function[0] != '\0' ? function : "?", path.prefix, path.rest, line);
}

} // namespace

SiteTake AllocationSites_Take(const char* file, int line) {
    const FileClass* named = file != nullptr ? &ClassifyFile(file) : nullptr;
    const bool fileSite = named != nullptr && !named->plumbing;
    switch (s_mode) {
    case Mode::Off:
    case Mode::Refused:
        return SiteTake::Done;
    case Mode::Listing:
        if (fileSite)
            CountSite(0, named->pathHash, file, line);
        else
            CountSite(FrameSite(), 0, nullptr, -1);
        return SiteTake::Serve;
    case Mode::Refusing:
        if (fileSite != s_targetIsFile) return SiteTake::Serve;
        if (fileSite) return named->pathHash == s_targetHash && line == s_targetLine ? Refusal() : SiteTake::Serve;
        return IsTargetFrameSite() ? Refusal() : SiteTake::Serve;
    }
    return SiteTake::Serve;
}

bool MemoryManager_ListThreadSites() {
    if (!Claim()) return false;
    std::memset(s_siteSlots, 0, sizeof s_siteSlots);
    s_siteCount = 0;
    s_overflowed = false;
    s_mode = Mode::Listing;
    MemoryManager_SetThreadSiteSwitch(true);
    return true;
}

bool MemoryManager_RefuseThreadSite(const char* key, SiteRefusal answer) {
    if (key == nullptr) return false;
    const char* colon = std::strrchr(key, ':');
    const char* plus = std::strstr(key, "+0x");
    const char* end = colon != nullptr ? colon : plus;
    char text[320];
    const size_t length = end != nullptr ? static_cast<size_t>(end - key) : 0;
    if (length == 0 || length >= sizeof text) return false;
    std::memcpy(text, key, length);
    text[length] = '\0';
    char* last = nullptr;
    uint64_t hash = 0;
    uintptr_t address = 0;
    long line = 0;
    if (colon != nullptr) {
        line = std::strtol(colon + 1, &last, 10);
        if (last == colon + 1 || *last != '\0' || line <= 0 || line > INT32_MAX) return false;
        hash = PathHash({"", text});
    } else {
        const unsigned long long offset = std::strtoull(plus + 3, &last, 16);
        if (last == plus + 3 || *last != '\0') return false;
        address = PlatformModule_Address(text, static_cast<uintptr_t>(offset));
        if (address == 0) return false;
    }
    if (!Claim()) return false;
    s_targetIsFile = colon != nullptr;
    s_targetHash = hash;
    s_targetLine = static_cast<int32_t>(line);
    s_targetAddress = address;
    s_answer = answer;
    s_mode = Mode::Refusing;
    MemoryManager_SetThreadSiteSwitch(true);
    return true;
}

void MemoryManager_StopThreadSites() {
    std::thread::id self = std::this_thread::get_id();
    MemoryManager_SetThreadSiteSwitch(false);
    if (s_owner.load() != self) return;
    s_mode = Mode::Off;
    s_owner.compare_exchange_strong(self, std::thread::id{});
}

bool MemoryManager_ThreadSiteRefused() {
    return s_refused;
}

int32_t MemoryManager_SiteCount() {
    return s_siteCount;
}

bool MemoryManager_SitesOverflowed() {
    return s_overflowed;
}

bool MemoryManager_GetSite(int32_t index, AllocationSite* site) {
    if (index < 0 || index >= s_siteCount) return false;
    const Site& entry = s_sites[index];
    site->requests = entry.requests;
    if (entry.file != nullptr) {
        const SourcePath path = PathFromRoot(entry.file);
        std::snprintf(site->key, sizeof site->key, "%s%s:%d", path.prefix, path.rest, entry.line);
        WriteWhere(site->where, sizeof site->where, entry.address, site->key);
        return true;
    }
    char module[256];
    uintptr_t offset = 0;
    if (PlatformModule_Locate(entry.address, module, sizeof module, &offset))
        std::snprintf(site->key, sizeof site->key, "%s+0x%llx", module, static_cast<unsigned long long>(offset));
    else
        std::snprintf(site->key, sizeof site->key, "unknown+0x%llx", static_cast<unsigned long long>(entry.address));
    WriteWhere(site->where, sizeof site->where, entry.address, nullptr);
    return true;
}

void MemoryManager_AddSiteHelpers(const char* const* paths, int32_t count) {
    for (int32_t i = 0; i < count && s_helperCount < kMaxHelpers; ++i)
        s_helpers[s_helperCount++] = paths[i];
    std::memset(s_files, 0, sizeof s_files);
    std::memset(s_frames, 0, sizeof s_frames);
}
