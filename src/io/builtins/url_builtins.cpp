/*
 * Tells file names from URLs and opens each its own way. OpenURL checks the arguments, sends a
 * text without a scheme to OpenFile and passes the rest to the platform. OpenFile has FindFile
 * turn the name into a full path, then opens that path as a file URL. The number that comes back
 * becomes the script's result, and no state is kept between calls.
 */
#include "io/builtins/url_builtins.h"

#include "base/console/console.h"
#include "io/url_open.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "storage/load_save.h"
#include "storage/save_path.h"

#include <strings.h>

#include <cstring>

#include <string>

namespace {

// The longest URL that names a file.
constexpr size_t kFileURLMax = 1023;

// The full path of the name as a file of the save area, else of the game's folder; empty when it is
// neither.
std::string FindFile(const char* name) {
    const std::string saved = LoadSave_MapSaveForReading(name);
    if (!saved.empty() && LoadSave_FileExistsUTF8(saved.c_str())) return saved;
    char bundled[4096];
    // The bundle path counts only when the call gives 0 and leaves a text that names an existing
    // file; otherwise the name is found nowhere.
    if (LoadSave_MakeBundlePath(bundled, sizeof bundled, name) == 0 && bundled[0] != '\0' &&
        LoadSave_FileExistsUTF8(bundled))
        return bundled;
    return "";
}

int32_t OpenFile(const char* name) {
    const std::string path = FindFile(name);
    if (path.empty()) {
        Code_RaiseError("Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                        "saved or included file.");
        return 1;
    }
    // "file:" and an absolute path give the URL of its file.
    const std::string url = (path[0] == '/' ? "file:" : "file:/") + path;
    // The limit covers the prefix too: "file:" takes 5 characters, so an absolute path may have at
    // most 1018.
    if (url.size() > kFileURLMax) {
        DebugConsole().Output("OpenURL: refused a file URL longer than %zu characters.\n", kFileURLMax);
        return 1;
    }
    return OS_OpenFileURL(url.c_str());
}

int32_t OpenURL(int32_t argc, RValue* args) {
    if (argc != 1) {
        Code_RaiseError("Illegal argument count");
        return 1;
    }
    if (RValue_GetKind(&args[0]) != RVK_STRING) {
        Code_RaiseError("Illegal argument type");
        return 1;
    }
    const char* text = RValue_StringOrEmpty(&args[0]);
    const char* colon = std::strchr(text, ':');
    // A colon at index 1 is read as a drive letter, so "C:\a.txt" is a file name just like
    // "a.txt", while "mailto:x" has its colon at index 6 and goes on as a URL.
    if (colon == nullptr || colon - text == 1) return OpenFile(text);
    // Case is ignored, so "JavaScript:" is refused like "javascript:".
    if (strncasecmp(text, "file:/", 6) == 0 || strncasecmp(text, "javascript:", 11) == 0) {
        Code_RaiseError("Requested URI protocol is not supported.");
        return 1;
    }
    return OS_OpenURL(text);
}

void F_UrlOpen(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, OpenURL(argc, args));
}

// The forms with more arguments read the first alone.
void F_UrlOpenFirst(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // Passing 1 gets the extra arguments past OpenURL's count check; a call with none still raises
    // the count error.
    RValue_SetReal(result, OpenURL(argc >= 1 ? 1 : 0, args));
}

} // namespace

void Url_InitFunctions() {
    Function_Add("Zorlik_OpenURL", F_UrlOpen, 1);
    Function_Add("Zorlik_OpenURL_ext", F_UrlOpenFirst, 2);
    Function_Add("Zorlik_OpenURL_full", F_UrlOpenFirst, 3);
    Function_Add("url_open", F_UrlOpen, 1);
    Function_Add("url_open_ext", F_UrlOpenFirst, 2);
    Function_Add("url_open_full", F_UrlOpenFirst, 3);
}
