// What the audio built-ins ask of the groups and of a sound's group. Group files are not read, so the
// groups' gains stay 1 and no group other than 0 loads.
#pragma once

#include <cstdint>
#include <vector>

// The group of a sound (a voice id gives its voice's sound's), or -1 when it names none.
int32_t Audio_GetSoundGroup(int32_t id);
// The asset indices whose group is the id, ascending (whether or not the group exists).
std::vector<int32_t> Audio_GetGroupAssets(int32_t group);
// Soft-stops every active voice whose sound belongs to the group; nothing while audio is off.
void Audio_StopGroup(int32_t group);
// 100 for a loaded group (group 0), else 0.
double AudioGroup_GetProgress(int32_t group);
