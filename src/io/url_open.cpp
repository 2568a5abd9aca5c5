/*
 * Checks a URL's scheme and hands the URL to a replaceable launcher function. Both openers take
 * the same path: normalise the text, compare its scheme with what they accept, then launch. The
 * scheme is tested on the normalised text, which is also the text launched, so the check and the
 * launcher see the same string.
 */
#include "io/url_open.h"

#include "base/console/console.h"
#include "platform/system/platform_host.h"

#include <cctype>

namespace {

URLLauncher s_launcher = PlatformHost_Start;

// The scheme before the first ':', in lower case; empty when there is no ':'.
std::string SchemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return "";
    std::string scheme = url.substr(0, colon);
    // The cast to unsigned char is needed because std::tower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// http:, https: or mailto:, in any case.
bool HasOpenableScheme(const std::string& url) {
    const std::string scheme = SchemeOf(url);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

int Launch(const std::string& url) {
    // The URL is a list element of its own, so spaces or shell characters in it do not split it
    // into further arguments.
    if (!s_launcher({"xdg-open", url})) {
        DebugConsole().Output("OpenURL: ShellExecute failed.\n");
        return 1;
    }
    return 0;
}

} // namespace

std::string OS_NormaliseURL(const std::string& url) {
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        if (c == '\\') c = '/';
        const size_t n = out.size();
        if (c == '/' && n >= 1 && out[n - 1] == '/' && !(n >= 2 && out[n - 2] == ':')) continue;
        out.push_back(c);
    }
    return out;
}

int OS_OpenURL(const char* url) {
    // A null URL becomes the empty string, which has no scheme and is refused below.
    const std::string normalised = OS_NormaliseURL(url != nullptr ? url : "");
    if (!HasOpenableScheme(normalised)) {
        DebugConsole().Output("OpenURL: refused a URL that is not http, https or mailto.\n");
        return 1;
    }
    return Launch(normalised);
}

int OS_OpenFileURL(const char* url) {
    const std::string normalised = OS_NormaliseURL(url != nullptr ? url : "");
    if (SchemeOf(normalised) != "file") {
        DebugConsole().Output("OpenURL: refused a URL that is not a file URL.\n");
        return 1;
    }
    return Launch(normalised);
}

void OS_SetURLLauncher(URLLauncher launcher) {
    s_launcher = launcher != nullptr ? launcher : PlatformHost_Start;
}
