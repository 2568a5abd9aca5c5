// What the audio built-ins ask of a sound's group and of the sounds of a group.
#pragma once

#include <cstdint>
#include <vector>

// The group of a sound (a voice id gives its voice's sound's), or -1 when it names none.
int32_t Audio_GetSoundGroup(int32_t id);
// The asset indices whose group is the id, ascending (whether or not the group exists).
std::vector<int32_t> Audio_GetGroupAssets(int32_t group);
// Soft-stops every active voice whose sound belongs to the group; nothing while audio is off.
void Audio_StopGroup(int32_t group);
