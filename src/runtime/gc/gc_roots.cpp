/*
 * Keeps one list of root callbacks, free of nulls and duplicates, which QueueRoots runs through
 * while a pass can still mark.
 */
#include "runtime/gc/gc_roots.h"

#include <algorithm>
#include <vector>

namespace {

// Built on first call, so registration during static initialisation works too.
std::vector<GCRootSource>& Sources() {
    static std::vector<GCRootSource> sources;
    return sources;
}

} // namespace

void GC_AddRootSource(GCRootSource source) {
    std::vector<GCRootSource>& sources = Sources();
    if (source != nullptr && std::find(sources.begin(), sources.end(), source) == sources.end())
        sources.push_back(source);
}

void GC_RemoveRootSource(GCRootSource source) {
    std::vector<GCRootSource>& sources = Sources();
    sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
}

void GC_CollectEngineRoots(GCGeneration& record) {
    // A source must not register or unregister sources here: that could invalidate the loop's
    // iterators.
    for (GCRootSource source : Sources())
        source(record);
}
