// Path texts as the system takes them: forward slashes, and no trailing separators.
#pragma once

#include <algorithm>
#include <string>

// The path with every backslash turned into a slash.
inline std::string NativePath(const char* path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

// Drops trailing separators but keeps a lone "/" (a trailing slash would make the system follow a link in
// the last component).
inline std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
