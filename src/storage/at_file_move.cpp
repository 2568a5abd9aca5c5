/*
 * Lists one folder and moves its eligible '@' files one by one, counting the successes. SafeParts
 * turns a name into path parts, and the platform call creates the folders and moves the file. A
 * refused file is logged and the loop goes on.
 */
#include "storage/at_file_move.h"

#include <string>
#include <vector>

#include "base/console/console.h"
#include "platform/files/platform_folder.h"

namespace {

// The parts of a name split at '@'; empty when the name holds no '@' or would leave the folder.
std::vector<std::string> SafeParts(const std::string& name) {
    std::vector<std::string> parts;
    if (name.find('@') == std::string::npos) return parts;
    size_t start = 0;
    for (;;) {
        const size_t at = name.find('@', start);
        std::string part = name.substr(start, at == std::string::npos ? std::string::npos : at - start);
        // One bad part discards those already collected: "a@@b" yields "a", then an empty part,
        // and the whole name is refused.
        if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) return {};
        parts.push_back(std::move(part));
        if (at == std::string::npos) return parts;
        // After a trailing '@' start equals the name's length, where substr still gives an empty
        // string, so "a@" is refused on the next pass.
        start = at + 1;
    }
}

} // namespace

int Runner_MoveAtFiles(const char* folder) {
    std::vector<PlatformFolderEntry> entries;
    if (!PlatformFiles_ListFolder(folder, &entries)) return 0;
    int moved = 0;
    for (const PlatformFolderEntry& entry : entries) {
        if (entry.kind != PlatformEntryKind::Regular || entry.hidden || entry.readOnly) continue;
        // Skipping plain names here means an empty result from SafeParts can only be a refusal,
        // and ordinary files are not logged.
        if (entry.name.find('@') == std::string::npos) continue;
        const std::vector<std::string> parts = SafeParts(entry.name);
        if (parts.empty()) {
            DebugConsole().Output("Not moving \"%s\": its name would lead outside the folder\n",
                                  entry.name.c_str());
        } else if (PlatformFiles_MoveIntoFolders(folder, entry.name.c_str(), parts)) {
            ++moved;
        } else {
            DebugConsole().Output("Not moving \"%s\": a link, a file or the target is in the way\n",
                                  entry.name.c_str());
        }
    }
    return moved;
}
