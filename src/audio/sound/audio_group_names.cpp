/*
 * Reads the names of the sound groups from the game data into a list whose index is the group id,
 * and answers queries for count and name from it. A load empties the old list first, and
 * g_AudioGroupsPresent is true only while at least one group is held.
 */
#include "audio/sound/audio_group_names.h"

#include "audio/sound/sound_table.h"
#include "base/data_image.h"
#include "base/loader_console.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> s_groupNames;

} // namespace

void AudioGroup_Load(CDataReader& body) {
    LoaderConsole().Output("AudioGroup_Load()\n");
    CDataImage& image = body.Image();
    AudioGroup_Free();
    const uint32_t count = body.Count(4);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const uint32_t offset = body.U32();
        const char* name = nullptr;
        if (offset != 0 && !image.Failed()) {
            CDataReader record = image.At(offset);
            name = record.String();
        }
        // A record without a name still takes an entry, as an empty string, so the groups after it
        // keep their ids.
        s_groupNames.emplace_back(name != nullptr ? name : "");
    }
    if (image.Failed()) AudioGroup_Free();
    g_AudioGroupsPresent = !s_groupNames.empty();
}

void AudioGroup_Free() {
    s_groupNames.clear();
    s_groupNames.shrink_to_fit();
    g_AudioGroupsPresent = false;
}

int32_t AudioGroup_Count() {
    return static_cast<int32_t>(s_groupNames.size());
}

const char* AudioGroup_GetName(int32_t group) {
    return group >= 0 && group < AudioGroup_Count() ? s_groupNames[static_cast<size_t>(group)].c_str()
                                                    : nullptr;
}

bool AudioGroup_IsLoaded(int32_t group) {
    return group <= 0;
}
